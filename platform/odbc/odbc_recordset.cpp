// ODBC back end, the record set (see the header).
#include "platform/odbc/odbc_recordset.h"


#include <algorithm>

#include "platform/odbc/odbc_sql_literals.h"
#include "platform/odbc/odbc_statement_text.h"
#include "platform/odbc/odbc_text.h"
#include "platform/odbc/odbc_value_io.h"

namespace ferrolink::data::odbc {

namespace {

const char* kNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
    "current record.";

std::string ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT attribute) {
  SQLWCHAR buffer[512] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLColAttributeW(stmt, column, attribute, buffer, sizeof buffer, &length, nullptr);
  if (!SQL_SUCCEEDED(rc)) return {};
  size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR),
                              sizeof buffer / sizeof buffer[0] - 1);
  return FromWide(buffer, n);
}

SQLLEN ColumnNumber(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT attribute) {
  SQLLEN value = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, column, attribute, nullptr, 0, nullptr, &value))) return 0;
  return value;
}

}  // namespace

OdbcRecordset::OdbcRecordset(std::shared_ptr<OdbcLink> link, const std::string& sql, int /*cursor_type*/,
                             int lock_type, bool count_first)
    : link_(std::move(link)), sql_(sql), lock_type_(lock_type) {
  if (count_first) count_ = countRows();
  Session& session = link_->freeSession();
  stmt_ = std::make_unique<StmtHandle>(session.dbc.get());
  stmt_->execDirect(sql);
  // Skip leading results without columns (row counts of SET or INSERT
  // statements before the SELECT).
  for (;;) {
    SQLSMALLINT columns = 0;
    stmt_->check(SQLNumResultCols(stmt_->get(), &columns), "SQLNumResultCols");
    if (columns > 0) break;
    const SQLRETURN rc = SQLMoreResults(stmt_->get());
    if (rc == SQL_NO_DATA) break;
    stmt_->check(rc, "SQLMoreResults");
  }
  describeColumns();
  session_ = &session;
  session.reader = this;
  link_->attach(this);
  open_ = true;
  eof_ = false;
  try {
    fetchRow();
  } catch (...) {
    close();
    throw;
  }
}

OdbcRecordset::~OdbcRecordset() {
  try {
    close();
  } catch (...) {
  }
}

void OdbcRecordset::describeColumns() {
  SQLSMALLINT count = 0;
  stmt_->check(SQLNumResultCols(stmt_->get(), &count), "SQLNumResultCols");
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLWCHAR name[512] = {0};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    stmt_->check(SQLDescribeColW(stmt_->get(), i, name, sizeof name / sizeof name[0], &name_length, &sql_type,
                                 &size, &digits, &nullable),
                 "SQLDescribeCol");
    ColumnDescription c;
    c.name = FromWide(name, std::min<size_t>(static_cast<size_t>(name_length), sizeof name / sizeof name[0] - 1));
    c.sql_type = sql_type;
    c.column_size = size;
    c.decimal_digits = digits;
    c.nullable = nullable != SQL_NO_NULLS;
    c.type_name = ColumnText(stmt_->get(), i, SQL_DESC_TYPE_NAME);
    c.is_unsigned = ColumnNumber(stmt_->get(), i, SQL_DESC_UNSIGNED) == SQL_TRUE;
    const AdoColumnType t = MapColumnType(c);
    Field f;
    f.name = c.name;
    f.type = t.ado_type;
    f.defined_size = static_cast<int64_t>(size);
    f.precision = t.precision;
    f.numeric_scale = t.scale;
    f.nullable = c.nullable;
    f.value = Null{};
    fields_.push_back(std::move(f));
    columns_.push_back(std::move(c));
    types_.push_back(t);
  }
}

void OdbcRecordset::fetchRow() {
  if (!session_ || fields_.empty()) {
    eof_ = true;
    finishReading();
    return;
  }
  const SQLRETURN rc = SQLFetch(stmt_->get());
  if (rc == SQL_NO_DATA) {
    eof_ = true;
    for (auto& f : fields_) f.value = Null{};
    finishReading();
    return;
  }
  stmt_->check(rc, "SQLFetch");
  for (size_t i = 0; i < fields_.size(); ++i)
    fields_[i].value = FetchValue(stmt_->get(), static_cast<SQLUSMALLINT>(i + 1), types_[i]);
}

void OdbcRecordset::finishReading() {
  if (!session_) return;
  Session* session = session_;
  session_ = nullptr;
  session->reader = nullptr;
  // Reading to the end of the batch surfaces errors raised after the rows.
  stmt_->drainResults();
}

void OdbcRecordset::requireOpen() const {
  if (!open_) throw DataError("Operation is not allowed when the object is closed.", 3704);
}

void OdbcRecordset::moveNext() {
  requireOpen();
  if (eof_) throw DataError(kNoCurrentRecord, 3021);
  adding_ = false;
  fetchRow();
}

int64_t OdbcRecordset::countRows() {
  const CountQuery q = CountQueryFor(sql_);
  Session& session = link_->freeSession();
  StmtHandle stmt(session.dbc.get());
  stmt.execDirect(q.sql);
  SQLSMALLINT columns = 0;
  stmt.check(SQLNumResultCols(stmt.get(), &columns), "SQLNumResultCols");
  int64_t n = 0;
  if (columns > 0 && SQLFetch(stmt.get()) == SQL_SUCCESS) {
    SQLBIGINT v = 0;
    SQLLEN indicator = 0;
    stmt.check(SQLGetData(stmt.get(), 1, SQL_C_SBIGINT, &v, sizeof v, &indicator), "SQLGetData");
    n = indicator == SQL_NULL_DATA ? 0 : v;
  }
  stmt.drainResults();
  if (q.top) n = std::min(n, *q.top);
  return n;
}

int64_t OdbcRecordset::recordCount() {
  requireOpen();
  if (!count_) count_ = countRows();
  return *count_;
}

const Field& OdbcRecordset::field(int i) const {
  if (i < 0 || i >= fieldCount())
    throw DataError("Item cannot be found in the collection corresponding to the requested name or ordinal.", 3265);
  return fields_[static_cast<size_t>(i)];
}

void OdbcRecordset::addNew() {
  requireOpen();
  if (lock_type_ == kLockReadOnly) Recordset::addNew();  // throws ADO's "does not support updating"
  // The new row is written by its own statement; rows not yet read are
  // given up, as the record set now stands on the new row.
  if (session_) {
    Session* session = session_;
    session_ = nullptr;
    session->reader = nullptr;
    stmt_->closeCursor();
  }
  adding_ = true;
  eof_ = false;
  assigned_.assign(fields_.size(), false);
  for (auto& f : fields_) f.value = Null{};
}

void OdbcRecordset::setValue(int i, const Value& v) {
  requireOpen();
  if (i < 0 || i >= fieldCount())
    throw DataError("Item cannot be found in the collection corresponding to the requested name or ordinal.", 3265);
  if (!adding_)
    throw DataError("Changing an existing row is not supported by this record set; use AddNew to add a row.", 3251);
  fields_[static_cast<size_t>(i)].value = v;
  assigned_[static_cast<size_t>(i)] = true;
}

void OdbcRecordset::update() {
  requireOpen();
  if (!adding_) return;  // nothing changed
  const auto table = InsertTargetOf(sql_);
  if (!table) throw DataError("The record set's source does not name one table to add rows to: " + sql_, 3251);
  std::string columns, marks;
  std::vector<size_t> order;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!assigned_[i]) continue;
    if (!order.empty()) columns += ", ", marks += ", ";
    columns += QuoteName(fields_[i].name);
    marks += "?";
    order.push_back(i);
  }
  const std::string sql = order.empty() ? "INSERT INTO " + *table + " DEFAULT VALUES"
                                        : "INSERT INTO " + *table + " (" + columns + ") VALUES (" + marks + ")";
  Session& session = link_->freeSession();
  StmtHandle stmt(session.dbc.get());
  ParameterBuffers buffers;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    buffers.bind(stmt.get(), static_cast<SQLUSMALLINT>(k + 1), CoerceForColumn(fields_[i].value, columns_[i].sql_type),
                 columns_[i]);
  }
  stmt.execDirect(sql);
  stmt.drainResults();
  adding_ = false;
  if (count_) ++*count_;
}

void OdbcRecordset::close() {
  if (!open_) return;
  open_ = false;
  eof_ = true;
  adding_ = false;
  if (session_) {
    Session* session = session_;
    session_ = nullptr;
    session->reader = nullptr;
    if (link_->open()) stmt_->closeCursor();
  }
  stmt_.reset();
  link_->detach(this);
}

void OdbcRecordset::detachFromLink() {
  // The connection is closing: free the statement while its connection is
  // still there.
  open_ = false;
  eof_ = true;
  if (session_) {
    session_->reader = nullptr;
    session_ = nullptr;
  }
  stmt_.reset();
}

}  // namespace ferrolink::data::odbc
