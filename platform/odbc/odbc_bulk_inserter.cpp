// ODBC back end, the bulk path (see the header).
#include "platform/odbc/odbc_bulk_inserter.h"

#include "platform/odbc/odbc_sql_literals.h"
#include "platform/odbc/odbc_value_io.h"

namespace ferrolink::data::odbc {

OdbcBulkInserter::OdbcBulkInserter(std::shared_ptr<OdbcLink> link, const std::string& table,
                                   std::vector<std::string> columns)
    : link_(std::move(link)) {
  if (columns.empty()) throw DataError("No columns were given for the rows of table " + table + ".");
  std::string list;
  for (const auto& c : columns) {
    if (!list.empty()) list += ", ";
    list += QuoteName(c);
  }
  // The target columns' types decide how each value is brought to them.
  Session& session = link_->freeSession();
  StmtHandle stmt(session.dbc.get());
  stmt.execDirect("SELECT TOP 0 " + list + " FROM " + QuoteName(table));
  SQLSMALLINT count = 0;
  stmt.check(SQLNumResultCols(stmt.get(), &count), "SQLNumResultCols");
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLSMALLINT sql_type = 0;
    stmt.check(SQLDescribeColW(stmt.get(), i, nullptr, 0, nullptr, &sql_type, nullptr, nullptr, nullptr),
               "SQLDescribeCol");
    column_sql_types_.push_back(sql_type);
  }
  stmt.drainResults();
  if (column_sql_types_.size() != columns.size())
    throw DataError("Table " + table + " did not describe the " + std::to_string(columns.size()) +
                    " columns asked for.");
  insert_head_ = "INSERT INTO " + QuoteName(table) + " (" + list + ") VALUES ";
}

void OdbcBulkInserter::startInsert() {
  // A failed INSERT (a value too long for its column, say) ends only its own
  // statement in SQL Server: the guard keeps the later statements of the
  // batch from storing rows past the failing one, so a failed transfer leaves
  // the rows before it, as the row-at-a-time copy would.
  if (!batch_.empty()) batch_ += ";\nIF @@ERROR <> 0 RETURN;\n";
  batch_ += insert_head_;
  rows_in_insert_ = 0;
}

void OdbcBulkInserter::addRow(const std::vector<Value>& row) {
  if (row.size() != column_sql_types_.size())
    throw DataError("A row has " + std::to_string(row.size()) + " values for " +
                    std::to_string(column_sql_types_.size()) + " columns.");
  // Rendered apart first, so that a value that cannot be written leaves the
  // batch as it was.
  std::string tuple = "(";
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) tuple += ", ";
    tuple += SqlLiteral(CoerceForColumn(row[i], column_sql_types_[i]));
  }
  tuple += ")";
  if (rows_in_batch_ == 0 || rows_in_insert_ == kRowsPerInsert) startInsert();
  else batch_ += ", ";
  batch_ += tuple;
  ++rows_in_insert_;
  ++rows_in_batch_;
  if (rows_in_batch_ >= kRowsPerBatch || batch_.size() >= kMaxBatchBytes) send();
}

void OdbcBulkInserter::send() {
  if (rows_in_batch_ == 0) return;
  std::string sql;
  sql.swap(batch_);
  rows_in_batch_ = 0;
  rows_in_insert_ = 0;
  Session& session = link_->freeSession();
  StmtHandle stmt(session.dbc.get());
  ++batches_;
  stmt.execDirect(sql);
  stmt.drainResults();
}

void OdbcBulkInserter::finish() { send(); }

}  // namespace ferrolink::data::odbc
