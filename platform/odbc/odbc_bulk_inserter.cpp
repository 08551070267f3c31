// ODBC back end, the bulk path (see the header).
#include "platform/odbc/odbc_bulk_inserter.h"

#include <algorithm>

#include "platform/odbc/odbc_sql_literals.h"
#include "platform/odbc/odbc_value_io.h"

namespace ferrolink::data::odbc {

namespace {

// The savepoint a batch begins with inside the connection's transaction.
const char* const kSavepoint = "ferrolink_rows";

long TranCount(Session& session) {
  StmtHandle stmt(session.dbc.get());
  stmt.execDirect("SELECT @@TRANCOUNT");
  stmt.check(SQLFetch(stmt.get()), "SQLFetch");
  SQLINTEGER n = 0;
  SQLLEN got = 0;
  stmt.check(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &n, 0, &got), "SQLGetData");
  stmt.drainResults();
  return n;
}

void Run(Session& session, const std::string& sql) {
  StmtHandle stmt(session.dbc.get());
  stmt.execDirect(sql);
  stmt.drainResults();
}

}  // namespace

bool RefusedForItsValues(const DataError& e) {
  switch (e.number()) {
    case 544:   // IDENTITY values refused: the table's, not a row's
    case 545:
    case 8101:
    case 8107:
      return false;
    case 515:   // NULL into a column that does not allow nulls
    case 547:   // a CHECK or FOREIGN KEY constraint
    case 2601:  // a duplicate key in a unique index
    case 2627:  // a duplicate key of a PRIMARY KEY or UNIQUE constraint
    case 8152:  // string or binary data would be truncated
    case 2628:  // the same, naming the column and the value
    case 8115:  // arithmetic overflow converting to a type
    case 220:   // arithmetic overflow for a type, naming the value
    case 232:   // arithmetic overflow for a type, value out of range
    case 8114:  // error converting a type to another
    case 245:   // conversion failed
    case 241:   // a date or time that cannot be read from text
    case 242:   // a date out of the type's range
    case 206:   // operand type clash
    case 257:   // an implicit conversion the server does not make
    case 8169:  // text that is no uniqueidentifier
      return true;
    default: break;
  }
  // SQLSTATE classes 22 (data exception) and 23 (integrity constraint).
  const std::string& state = e.state();
  return state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0;
}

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
  try {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) tuple += ", ";
      tuple += SqlLiteral(CoerceForColumn(row[i], column_sql_types_[i]));
    }
  } catch (const DataError& e) {
    if (!refused_) throw;
    refused_(row, e);  // a value SQL Server cannot hold: refused without asking
    return;
  }
  tuple += ")";
  if (rows_in_batch_ == 0 || rows_in_insert_ == kRowsPerInsert) startInsert();
  else batch_ += ", ";
  batch_ += tuple;
  ++rows_in_insert_;
  ++rows_in_batch_;
  if (refused_) {
    kept_rows_.push_back(row);
    kept_tuples_.push_back(std::move(tuple));
  }
  if (rows_in_batch_ >= kRowsPerBatch || batch_.size() >= kMaxBatchBytes) send();
}

void OdbcBulkInserter::send() {
  if (rows_in_batch_ == 0) return;
  std::string sql;
  sql.swap(batch_);
  rows_in_batch_ = 0;
  rows_in_insert_ = 0;
  Session& session = link_->freeSession();
  ++batches_;
  if (!refused_) {
    StmtHandle stmt(session.dbc.get());
    stmt.execDirect(sql);
    stmt.drainResults();
    return;
  }
  // All or nothing: in a transaction of its own, or back to a savepoint of
  // the connection's.
  const bool own = !link_->inTransaction();
  if (own) sql = "BEGIN TRANSACTION;\n" + sql + ";\nIF @@ERROR <> 0 RETURN;\nCOMMIT TRANSACTION";
  else sql = std::string("SAVE TRANSACTION ") + kSavepoint + ";\n" + sql;
  try {
    Run(session, sql);
  } catch (const DataError& e) {
    undoFailedBatch(session, true, e);
    if (!RefusedForItsValues(e)) throw;
    sendAgain(0, kept_rows_.size());
  }
  kept_rows_.clear();
  kept_tuples_.clear();
}

void OdbcBulkInserter::undoFailedBatch(Session& session, bool whole_batch, const DataError& e) {
  if (!link_->inTransaction()) {
    // The batch's own transaction, if the server left it open.
    if (whole_batch) Run(session, "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
    return;
  }
  if (!RefusedForItsValues(e)) return;  // thrown as it is; the transaction's owner undoes it
  if (TranCount(session) == 0) {
    // The server rolled the whole transaction back (a conversion error),
    // which the driver does not follow: an empty one is begun again, so
    // that the driver's own rollback or commit finds it.
    Run(session, "BEGIN TRANSACTION");
    throw DataError(std::string(e.what()) +
                        "\nThe server rolled back the whole transaction, with the rows stored before this one.",
                    kTransactionRolledBack, e.state());
  }
  if (whole_batch) Run(session, std::string("ROLLBACK TRANSACTION ") + kSavepoint);
}

void OdbcBulkInserter::sendAgain(size_t first, size_t last) {
  DataError why("");
  if (last - first > kRowsTriedAlone) {
    if (tryInsert(first, last, why)) return;
    const size_t middle = first + (last - first) / 2;
    sendAgain(first, middle);
    sendAgain(middle, last);
    return;
  }
  for (size_t i = first; i < last; ++i)
    if (!tryInsert(i, i + 1, why)) refused_(kept_rows_[i], why);
}

bool OdbcBulkInserter::tryInsert(size_t first, size_t last, DataError& why) {
  // One statement (at most kRowsPerBatch rows, within the 1000 of a VALUES
  // list): stored whole or not at all.
  std::string sql = insert_head_;
  for (size_t i = first; i < last; ++i) {
    if (i != first) sql += ", ";
    sql += kept_tuples_[i];
  }
  Session& session = link_->freeSession();
  ++batches_;
  try {
    Run(session, sql);
    return true;
  } catch (const DataError& e) {
    undoFailedBatch(session, false, e);
    if (!RefusedForItsValues(e)) throw;
    why = e;
    return false;
  }
}

void OdbcBulkInserter::finish() { send(); }

}  // namespace ferrolink::data::odbc
