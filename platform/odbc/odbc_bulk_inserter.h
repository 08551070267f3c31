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

class OdbcBulkInserter final : public BulkInserter {
 public:
  // `table` is a bare table name; `columns` the target columns in the order
  // rows give their values. Reads the columns' types (one round trip).
  OdbcBulkInserter(std::shared_ptr<OdbcLink> link, const std::string& table, std::vector<std::string> columns);

  void addRow(const std::vector<Value>& row) override;
  void finish() override;

  // Round trips made so far (batches sent), for the benchmark.
  size_t batchesSent() const { return batches_; }

 private:
  void startInsert();
  void send();

  std::shared_ptr<OdbcLink> link_;
  std::string insert_head_;                 // "INSERT INTO [T] ([a], [b]) VALUES "
  std::vector<short> column_sql_types_;
  std::string batch_;
  size_t rows_in_batch_ = 0;
  size_t rows_in_insert_ = 0;
  size_t batches_ = 0;
};

}  // namespace ferrolink::data::odbc
