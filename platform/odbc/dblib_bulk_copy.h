// ODBC back end, bulk copy: rows sent with SQL Server's bulk-load protocol
// (INSERT BULK and the bulk-load message) through FreeTDS's db-lib
// (bcp_init, bcp_bind, bcp_sendrow, bcp_batch, bcp_done from libsybdb).
//
// db-lib logs in on its own: it cannot share the ODBC connection, so it
// cannot see a table that the ODBC connection created inside a transaction
// it has not committed. The caller loads into a committed table of its own
// (the transfer loads a staging table and renames it at the end), and each
// batch of kRowsPerBulkBatch rows is committed by the server on its own.
//
// Values are brought to their column's family as the INSERT path brings
// them (CoerceForColumn) and handed to db-lib in its types: integers as
// SYBINT8, doubles as SYBFLT8, Booleans as SYBBIT, bytes as SYBBINARY,
// dates as SYBMSDATETIME2, and decimals and GUIDs as text that db-lib
// converts to the column's type. db-lib passes character data unconverted,
// so text goes to an n-column as UTF-16 bytes and to a varchar column in
// the database's code page (each character's bytes asked of the server once,
// so that they are what the server would have made of it). db-lib sends an empty text or binary as NULL; those values
// are set afterwards with an UPDATE that finds the row by the first column,
// which must therefore hold a distinct integer in every row.
//
// With a handler for refused rows (onRowRefused) the rows of the batch in
// flight are kept (kRowsPerKeptBatch of them, fewer when they pass
// kMaxKeptBytes). The
// server stores a batch whole or not at all, and db-lib cannot go on after
// a failed one; so a failed batch is abandoned, its rows that the table
// does not hold (counted by their row numbers) go through the INSERT path
// of the same connection, where each is stored or handed to the handler
// with the server's own text, and a new bulk-copy login takes the rows after
// it. When the INSERT path then refuses none of them, bulk copy failed for
// a reason of its own (an empty text into a NOT NULL column, which db-lib
// can only send as NULL): the rest of the rows go by INSERT too.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_access.h"
#include "platform/odbc/odbc_connection_string.h"
#include "platform/odbc/odbc_link.h"
#include "platform/odbc/odbc_bulk_inserter.h"
#include "platform/odbc/odbc_type_map.h"

namespace ferrolink::data::odbc {

inline constexpr int kRowsPerBulkBatch = 50000;
// With a handler for refused rows a batch is smaller: a refused row costs
// its batch's rows sent again by INSERT.
inline constexpr int kRowsPerKeptBatch = 10000;
inline constexpr size_t kMaxKeptBytes = 16u << 20;

// What db-lib needs to log in: the same server, login and database as the
// ODBC connection, and the same encryption.
struct BulkCopyLogin {
  ServerAddress address;
  std::string user, password, database;
  EncryptionChoice encryption;
};

class DbLibBulkCopy final : public BulkInserter {
 public:
  // Logs in and starts the copy into `table`, a bare name in the current
  // database, whose columns `columns` describes (in the order of the rows'
  // values). `link` runs the UPDATEs for empty values. Throws DataError with
  // db-lib's or the server's text.
  DbLibBulkCopy(const BulkCopyLogin& login, std::shared_ptr<OdbcLink> link, const std::string& table,
                std::vector<std::string> columns, std::vector<ColumnDescription> described);
  ~DbLibBulkCopy() override;

  void addRow(const std::vector<Value>& row) override;
  void finish() override;
  bool usable() const override { return usable_; }
  void onRowRefused(RefusedRowHandler handler) override { refused_ = std::move(handler); }

  // Round trips made so far (one per INSERT BULK and one per batch), for
  // the benchmark.
  size_t roundTrips() const { return round_trips_; }

 private:
  struct Impl;
  void openSession();
  void sendBatch();
  // The batch in flight failed (`why`): its kept rows go by INSERT.
  void recoverBatch(const DataError& why);
  // The INSERT path into the same table, for rows bulk copy did not store.
  OdbcBulkInserter& byInsert();
  void endIdentityInsert();
  void fillEmptyValues();
  // Text for a varchar column: UTF-8 turned into the database's code page.
  std::string ServerCodePage(const std::string& utf8);

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<OdbcLink> link_;
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<ColumnDescription> described_;
  std::map<std::string, std::string> code_page_;   // UTF-8 character -> its bytes in the code page
  std::vector<std::vector<int64_t>> empty_rows_;  // per column: keys of rows whose value was empty
  int rows_in_batch_ = 0;
  size_t round_trips_ = 0;
  bool usable_ = true;
  bool finished_ = false;
  RefusedRowHandler refused_;
  std::vector<std::vector<Value>> kept_;  // the batch in flight, while a handler is set
  size_t kept_bytes_ = 0;
  std::unique_ptr<OdbcBulkInserter> by_insert_;
  int64_t refused_count_ = 0;
  bool insert_only_ = false;  // bulk copy gave up: every row goes by INSERT
  bool identity_insert_ = false;  // SET IDENTITY_INSERT ON for the INSERTs, on the ODBC connection
};

}  // namespace ferrolink::data::odbc
