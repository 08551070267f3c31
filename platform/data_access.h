// The data-access seam: connection, record set and field, modelled on ADO.
//
// Everything the program does to a database goes through these classes. Two
// back ends stand behind them, chosen by the connection string that Open()
// receives: Ferrolink's own Access engine ("Provider=Microsoft.ACE.OLEDB.12.0;"
// or "PROVIDER=Microsoft.Jet.OLEDB.4.0;") and ODBC ("Driver={SQL Server};...").
// This header is plain C++ (no Qt) so that both back ends and the tests can use
// it without the window toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/table_schema.h"

namespace ferrolink::data {

// ADO enumeration values the program uses (written as numbers in ADO code).
enum CursorLocation : int { kCursorServer = 2, kCursorClient = 3 };
enum ConnectMode : int { kModeReadWrite = 3 };
enum CursorType : int { kCursorForwardOnly = 0, kCursorKeyset = 1, kCursorStatic = 3 };
enum LockType : int { kLockReadOnly = 1, kLockOptimistic = 3 };
enum ObjectState : int { kStateClosed = 0, kStateOpen = 1 };

// ADO DataTypeEnum codes reported by Field::type.
namespace ado {
inline constexpr int16_t kEmpty = 0, kSmallInt = 2, kInteger = 3, kSingle = 4, kDouble = 5,
                         kCurrency = 6, kDate = 7, kBSTR = 8, kBoolean = 11, kVariant = 12,
                         kDecimal = 14, kTinyInt = 16, kUnsignedTinyInt = 17, kBigInt = 20,
                         kGUID = 72, kBinary = 128, kChar = 129, kWChar = 130, kNumeric = 131,
                         kDBDate = 133, kDBTime = 134, kDBTimeStamp = 135,
                         kVarChar = 200, kLongVarChar = 201, kVarWChar = 202,
                         kLongVarWChar = 203, kVarBinary = 204, kLongVarBinary = 205;
}  // namespace ado

// E_FAIL: the number ADO gives a failure that has no number of its own.
inline constexpr long kEFail = -2147467259;

// The number of the DataError a bulk inserter throws when the server, on
// refusing one row, rolled back the connection's whole transaction (SQL
// Server does so for a conversion error): the rows stored before it in that
// transaction are gone too, and the load can only begin again outside it.
inline constexpr long kTransactionRolledBack = 3219;

// A failure reported by a back end. `what()` is the driver's or engine's own
// message text, which the error report shows unchanged.
class DataError : public std::runtime_error {
 public:
  explicit DataError(const std::string& description, long number = kEFail,
                     std::string native_state = {})
      : std::runtime_error(description), number_(number), state_(std::move(native_state)) {}
  long number() const { return number_; }            // ADO-style error number
  const std::string& state() const { return state_; }  // SQLSTATE or engine code, may be empty
 private:
  long number_;
  std::string state_;
};

// Exact decimal: unscaled * 10^-scale. Holds SQL Server DECIMAL(38,s) and
// Access DECIMAL/CURRENCY (currency is scale 4) without rounding.
struct Decimal {
  __int128 unscaled = 0;
  uint8_t precision = 18;
  uint8_t scale = 0;
  bool operator==(const Decimal&) const = default;
};

// Calendar date and time without zone. Access stores dates as a day count
// with a fraction; SQL Server datetime2 has 100 ns steps; both fit here.
struct DateTime {
  int32_t year = 1899;
  uint8_t month = 12, day = 30, hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;
  int16_t offset_minutes = 0;  // only meaningful for datetimeoffset
  bool operator==(const DateTime&) const = default;
};

struct Guid {
  std::array<uint8_t, 16> bytes{};  // in the textual order {xxxxxxxx-xxxx-...}
  bool operator==(const Guid&) const = default;
};

struct Null {
  bool operator==(const Null&) const = default;
};

using Bytes = std::vector<uint8_t>;

// A typed value. Text is UTF-8. Integers of every width travel as int64_t;
// the field's ADO type says what the column is.
using Value = std::variant<Null, bool, int64_t, double, std::string, Bytes, Decimal, DateTime, Guid>;

inline bool IsNull(const Value& v) { return std::holds_alternative<Null>(v); }

// One column of a record set: its metadata and the current row's value.
struct Field {
  std::string name;
  int16_t type = ado::kEmpty;  // ADO DataTypeEnum code
  int64_t defined_size = 0;    // characters for text, bytes for binary
  uint8_t precision = 0;       // decimal/numeric
  uint8_t numeric_scale = 0;
  bool nullable = true;
  Value value;
};

// A record set, positioned on one row at a time. Rows are streamed: a back
// end never has to hold the whole result in memory.
class Recordset {
 public:
  Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  virtual ~Recordset() = default;

  virtual bool eof() const = 0;
  // Advances to the next row; at the last row, eof() becomes true.
  virtual void moveNext() = 0;
  // Exact number of rows of the result, computed without loading the rows.
  virtual int64_t recordCount() = 0;
  virtual int fieldCount() const = 0;
  // Field i of the current row (metadata stays valid at eof, value is Null).
  virtual const Field& field(int i) const = 0;
  // Index of the field with this name (case-insensitive), or -1.
  virtual int fieldIndex(const std::string& name) const;

  // Updatable record sets (keyset/optimistic on SQL Server): AddNew starts a
  // new row, setValue fills it, update() stores it. Others throw DataError.
  virtual void addNew();
  virtual void setValue(int i, const Value& v);
  virtual void update();

  virtual int state() const = 0;  // kStateOpen or kStateClosed
  virtual void close() = 0;
};

// Where a bulk inserter hands a row that the database refused on its own
// (a value the column cannot take, a constraint the row breaks): the row as
// it was given and the database's own error.
using RefusedRowHandler = std::function<void(const std::vector<Value>& row, const DataError& why)>;

// Appends many rows per round trip. Columns follow the table's order.
class BulkInserter {
 public:
  BulkInserter() = default;
  BulkInserter(const BulkInserter&) = delete;
  BulkInserter& operator=(const BulkInserter&) = delete;
  virtual ~BulkInserter() = default;
  // Queues one row (one value per column); may send a batch.
  virtual void addRow(const std::vector<Value>& row) = 0;
  // Sends what is queued. Errors of any batch surface here or in addRow.
  virtual void finish() = 0;
  // False once a failure has discarded what was queued: nothing more can be
  // added. A row refused on its own leaves the inserter usable.
  virtual bool usable() const { return true; }
  // From now on a row that the database refuses on its own goes to
  // `handler` and the other rows are still stored: every row given is
  // stored once or handed over once. A failure that is not one row's (the
  // connection, the table) still fails the load, as does a handler that
  // throws. Without a handler a refused row fails the load. Back ends that
  // cannot tell one row's refusal apart ignore the handler.
  virtual void onRowRefused(RefusedRowHandler handler) { (void)handler; }
};

// A connection, created closed; open() picks the back end from the string.
// A virtual added here is forwarded by ForwardingConnection
// (forwarding_connection.h), which every wrapper of a connection derives from.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  virtual ~Connection() = default;

  // Set before open(); back ends may ignore what they do not need.
  virtual void setCursorLocation(int location) { cursor_location_ = location; }
  virtual void setMode(int mode) { mode_ = mode; }
  int cursorLocation() const { return cursor_location_; }
  int mode() const { return mode_; }

  // Throws DataError with the driver's or engine's text on failure.
  virtual void open(const std::string& connection_string) = 0;
  // Runs one statement that returns no rows.
  virtual void execute(const std::string& sql) = 0;
  // Runs a query and returns its rows.
  virtual std::unique_ptr<Recordset> openRecordset(const std::string& sql,
                                                   int cursor_type = kCursorForwardOnly,
                                                   int lock_type = kLockReadOnly) = 0;
  // OpenSchema(adSchemaTables): fields TABLE_CATALOG, TABLE_SCHEMA,
  // TABLE_NAME, TABLE_TYPE (at least), in the provider's order.
  virtual std::unique_ptr<Recordset> openSchemaTables() = 0;

  // Transactions, for work that must leave the database as it found it.
  virtual void beginTransaction();
  virtual void commitTransaction();
  virtual void rollbackTransaction();

  // The fast path for appending rows to an existing table.
  virtual std::unique_ptr<BulkInserter> bulkInsert(const std::string& table,
                                                   const std::vector<std::string>& columns);

  // Bulk copy with SQL Server's bulk-load protocol, on a login of its own:
  // the table must be committed (a table this connection created in an open
  // transaction is invisible to that login), `columns` are all of its
  // columns in order, and the first numbers the rows (distinct integers).
  // The values given are the values stored, an IDENTITY column's too.
  // Each batch is committed by the server as it arrives. Throws DataError
  // 3251 when the back end has no bulk copy; offersBulkCopy() says so first.
  virtual bool offersBulkCopy() { return false; }
  virtual std::unique_ptr<BulkInserter> bulkCopy(const std::string& table,
                                                 const std::vector<std::string>& columns);

  // Gives a table or stored query of an Access database a new name in
  // place, keeping its columns, indexes, rows or definition (what ADOX's
  // Catalog.Tables(old).Name = new does). Throws DataError with the
  // engine's text when it refuses; other back ends refuse it.
  virtual void renameObject(const std::string& old_name, const std::string& new_name);

  // The table's primary key, indexes, required columns, defaults,
  // AutoNumber/IDENTITY and foreign keys. Throws DataError with the
  // back end's text when the table cannot be read; back ends that cannot
  // tell refuse it (3251).
  virtual TableSchema tableSchema(const std::string& table);

  // In one atomic step, drops the Access table `target` (if there is one)
  // and gives the table `source` its name: whatever fails or is killed, the
  // file holds the old `target` or the new one whole. Refused as DROP TABLE
  // and the rename refuse, with the engine's text; other back ends refuse it.
  virtual void replaceTable(const std::string& source, const std::string& target);

  // True when the connection is open on an Access 97 (Jet 3) file; false
  // for later Access formats and other back ends.
  virtual bool isAccess97() { return false; }

  virtual int state() const = 0;
  virtual void close() = 0;

 private:
  int cursor_location_ = kCursorServer;
  int mode_ = 0;
};

// How long a SQL Server connection waits for the server: for the login (15
// s, as long as the original data layer's connection timeout) and for any
// answer to a statement (30 s of silence, its command timeout). A server
// that accepts the connection but never answers then fails with the
// driver's "Timeout expired" instead of holding the window for ever. A
// value of 0 waits without limit. Process-wide; tests shorten them.
struct ServerTimeouts {
  long login_seconds = 15;
  long query_seconds = 30;
};
ServerTimeouts CurrentServerTimeouts();
void SetServerTimeouts(const ServerTimeouts& timeouts);

// Whether connections offer bulk copy at all (offersBulkCopy): on unless
// turned off. Process-wide; the transfer benchmark turns it off to time the
// INSERT path beside it.
bool BulkCopyEnabled();
void SetBulkCopyEnabled(bool enabled);

// Creates a closed connection whose open() dispatches on the connection
// string: Access provider strings go to the Access engine, everything else
// to ODBC. Defined in data_access.cpp.
std::unique_ptr<Connection> NewConnection();

// Reads the stored SQL text of an Access query by file path alone, as the
// Access engine's own object interface does (no password is passed).
std::string ReadAccessQueryText(const std::string& access_file, const std::string& query_name);

// True when the file is an Access 97 (Jet 3) database, read from its header
// (false when it cannot be read: opening it reports why).
bool IsAccess97File(const std::string& access_file);

// True when the file is an Access 2016 database or later, the first with the
// Large Number type (false when it cannot be read).
bool HasLargeNumberType(const std::string& access_file);

}  // namespace ferrolink::data
