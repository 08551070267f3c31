// ODBC back end, handle layer (see the header).
#include "platform/odbc/odbc_handles.h"


#include <algorithm>

#include "platform/data_access.h"
#include "platform/odbc/odbc_text.h"

namespace ferrolink::data::odbc {

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::vector<DiagnosticRecord> records;
  if (handle == nullptr) return records;
  for (SQLSMALLINT i = 1; i < 64; ++i) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLWCHAR> message(1024);
    SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, i, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(handle_type, handle, i, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    DiagnosticRecord record;
    record.state = FromWide(state, 5);
    record.native = native;
    size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size());
    while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r')) --n;
    record.message = FromWide(message.data(), n);
    records.push_back(std::move(record));
  }
  return records;
}

void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& fallback) {
  const std::vector<DiagnosticRecord> records = ReadDiagnostics(handle_type, handle);
  std::string text;
  long number = 0;
  std::string state;
  // Server messages first: SQL Server sets a native number on every error
  // it raises (18456, 4060, 8152 ...); the driver's own follow-up records
  // ("Unable to connect to data source") carry 0 and only restate them.
  for (const auto& r : records) {
    if (r.native == 0) continue;
    if (!text.empty()) text += "\n";
    text += r.message;
    if (number == 0) number = r.native, state = r.state;
  }
  if (text.empty()) {
    for (const auto& r : records) {
      if (!text.empty()) text += "\n";
      text += r.message;
      if (state.empty()) state = r.state;
    }
  }
  if (text.empty()) text = fallback;
  throw DataError(text, number != 0 ? number : -2147467259, state);
}

EnvHandle::EnvHandle() {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_)))
    throw DataError("[unixODBC][Driver Manager]Unable to allocate an environment handle");
  Check(SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, handle_, "SQLSetEnvAttr");
}

EnvHandle::~EnvHandle() {
  if (handle_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

DbcHandle::DbcHandle(SQLHENV env) {
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &handle_), SQL_HANDLE_ENV, env, "SQLAllocHandle");
}

DbcHandle::~DbcHandle() {
  disconnect();
  if (handle_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

void DbcHandle::connect(const std::string& connection_string) {
  // Without a login timeout the driver waits for ever on a server that
  // accepts the connection but never answers (FreeTDS honours this
  // attribute for the TCP connect and the whole login).
  const ServerTimeouts timeouts = CurrentServerTimeouts();
  Check(SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeouts.login_seconds)), 0),
        SQL_HANDLE_DBC, handle_, "SQLSetConnectAttr");
  WideString wide = ToWide(connection_string);
  SQLWCHAR out[2048];
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc = SQLDriverConnectW(handle_, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()),
                                         out, static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]),
                                         &out_length, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) ThrowDiagnostics(SQL_HANDLE_DBC, handle_, "SQLDriverConnect failed");
  connected_ = true;
}

void DbcHandle::disconnect() {
  if (!connected_) return;
  connected_ = false;
  SQLDisconnect(handle_);
}

StmtHandle::StmtHandle(SQLHDBC dbc) {
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
  // A stalled server fails the statement with "Timeout expired" once it has
  // been silent this long; a slow one that keeps sending rows does not.
  const SQLRETURN rc =
      SQLSetStmtAttr(handle_, SQL_ATTR_QUERY_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(CurrentServerTimeouts().query_seconds)), 0);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      ThrowDiagnostics(SQL_HANDLE_STMT, handle_, "SQLSetStmtAttr failed");
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_STMT, handle_);
      throw;
    }
  }
}

StmtHandle::~StmtHandle() {
  if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

bool StmtHandle::execDirect(const std::string& sql) {
  WideString wide = ToWide(sql);
  const SQLRETURN rc = SQLExecDirectW(handle_, wide.data(), static_cast<SQLINTEGER>(wide.size()));
  if (rc == SQL_NO_DATA) return false;
  check(rc, "SQLExecDirect");
  return true;
}

void StmtHandle::drainResults() {
  for (;;) {
    const SQLRETURN rc = SQLMoreResults(handle_);
    if (rc == SQL_NO_DATA) break;
    check(rc, "SQLMoreResults");
  }
  SQLFreeStmt(handle_, SQL_CLOSE);
}

void StmtHandle::closeCursor() { SQLFreeStmt(handle_, SQL_CLOSE); }

}  // namespace ferrolink::data::odbc
