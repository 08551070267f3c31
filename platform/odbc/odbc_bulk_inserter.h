// ODBC back end, the bulk path: rows appended with multi-row INSERT
// statements whose values are exact T-SQL literals, many statements per
// round trip.
//
// A batch holds up to kRowsPerBatch rows as INSERTs of up to kRowsPerInsert
// rows each (SQL Server takes at most 1000 rows in one VALUES list) and is
// sent as one SQL batch ("IF @@ERROR <> 0 RETURN" between the statements
// stops it at a failed one); a batch whose text passes kMaxBatchBytes is sent
// early so that wide rows do not build huge statements. Each value is first
// brought to its target column's family (text into a character column, as
// the record set's Update does) and then written as a literal.
//
// With a handler for refused rows (onRowRefused) a batch is all or nothing:
// outside a transaction it runs in one of its own, inside the connection's
// transaction it begins with a savepoint, and a failed batch is undone to
// there. Its rows, kept until it is stored, are then sent again in halves
// while a half holds more than kRowsTriedAlone rows, and then one INSERT per
// row: each row is stored once or handed to the handler with the server's
// own text. A conversion error makes SQL Server roll back the whole
// transaction; inside the connection's transaction that loses the rows
// before the batch too, so it fails the load rather than go on without
// them (the transfer loads a staging table outside any transaction, where
// it costs nothing).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data_access.h"
#include "platform/odbc/odbc_link.h"

namespace ferrolink::data::odbc {

inline constexpr size_t kRowsPerInsert = 250;
inline constexpr size_t kRowsPerBatch = 1000;
inline constexpr size_t kMaxBatchBytes = 8u << 20;
inline constexpr size_t kRowsTriedAlone = 16;

// True when SQL Server refused a statement because of the values of its
// rows (NULL into NOT NULL, too long, out of range, not convertible, a key
// or constraint broken), as opposed to the statement, the table or the
// connection.
bool RefusedForItsValues(const DataError& e);

class OdbcBulkInserter final : public BulkInserter {
 public:
  // `table` is a bare table name; `columns` the target columns in the order
  // rows give their values. Reads the columns' types (one round trip).
  OdbcBulkInserter(std::shared_ptr<OdbcLink> link, const std::string& table, std::vector<std::string> columns);

  void addRow(const std::vector<Value>& row) override;
  // Sends what is queued; the inserter can go on taking rows afterwards.
  void finish() override;
  void onRowRefused(RefusedRowHandler handler) override { refused_ = std::move(handler); }

  // Round trips made so far (batches sent), for the benchmark.
  size_t batchesSent() const { return batches_; }

 private:
  void startInsert();
  void send();
  // After a batch failed: its rows again, halved until small, then alone.
  void sendAgain(size_t first, size_t last);
  // One INSERT of kept rows [first, last): false when the server refused it
  // for its values (kept in `why`); any other failure is thrown.
  bool tryInsert(size_t first, size_t last, DataError& why);
  // Undoes what a failed batch left on `session`; throws when the server
  // ended the connection's transaction.
  void undoFailedBatch(Session& session, bool whole_batch, const DataError& e);

  std::shared_ptr<OdbcLink> link_;
  std::string insert_head_;                 // "INSERT INTO [T] ([a], [b]) VALUES "
  std::vector<short> column_sql_types_;
  std::string batch_;
  size_t rows_in_batch_ = 0;
  size_t rows_in_insert_ = 0;
  size_t batches_ = 0;
  RefusedRowHandler refused_;
  std::vector<std::vector<Value>> kept_rows_;  // the batch's rows, while a handler is set
  std::vector<std::string> kept_tuples_;       // and their "(...)" texts
};

}  // namespace ferrolink::data::odbc
