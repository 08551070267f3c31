// ODBC back end, handle layer: owning wrappers for the environment,
// connection and statement handles, and the one place where an ODBC return
// code becomes a DataError carrying the driver's own message text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace ferrolink::data::odbc {

// One diagnostic record as SQLGetDiagRec gives it.
struct DiagnosticRecord {
  std::string state;    // SQLSTATE, e.g. "28000"
  long native = 0;      // the server's error number, e.g. 18456
  std::string message;  // e.g. "[FreeTDS][SQL Server]Login failed for user 'sa'."
};

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

// The DataError for a failed call: the server's messages when there are any
// (they say what went wrong; the driver's generic "Unable to connect to data
// source" adds nothing), otherwise every record the driver left, one a line.
// The number is the server's error number, else E_FAIL.
[[noreturn]] void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& fallback);

// Throws when `rc` is not a success code.
inline void Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char* call) {
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
    ThrowDiagnostics(handle_type, handle, std::string(call) + " failed");
}

class EnvHandle {
 public:
  EnvHandle();  // allocates and asks for ODBC 3 behaviour
  ~EnvHandle();
  EnvHandle(const EnvHandle&) = delete;
  EnvHandle& operator=(const EnvHandle&) = delete;
  SQLHENV get() const { return handle_; }

 private:
  SQLHENV handle_ = SQL_NULL_HENV;
};

class DbcHandle {
 public:
  explicit DbcHandle(SQLHENV env);
  ~DbcHandle();
  DbcHandle(const DbcHandle&) = delete;
  DbcHandle& operator=(const DbcHandle&) = delete;
  SQLHDBC get() const { return handle_; }
  // Connects with a full driver connection string, without prompting.
  void connect(const std::string& connection_string);
  bool connected() const { return connected_; }
  void disconnect();

 private:
  SQLHDBC handle_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

class StmtHandle {
 public:
  explicit StmtHandle(SQLHDBC dbc);
  ~StmtHandle();
  StmtHandle(const StmtHandle&) = delete;
  StmtHandle& operator=(const StmtHandle&) = delete;
  SQLHSTMT get() const { return handle_; }
  void check(SQLRETURN rc, const char* call) const { Check(rc, SQL_HANDLE_STMT, handle_, call); }
  // Runs `sql` (UTF-8). Returns false when the statement produced no result
  // at all (SQL_NO_DATA), which ODBC reports for a searched UPDATE or DELETE
  // that touched no row.
  bool execDirect(const std::string& sql);
  // Reads and discards every remaining result, so that errors raised by
  // later statements of a batch surface here.
  void drainResults();
  // Ends the current result without reading it.
  void closeCursor();

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

}  // namespace ferrolink::data::odbc
