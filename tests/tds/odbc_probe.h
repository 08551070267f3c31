// A minimal ODBC client for the server's end-to-end tests: connects through
// unixODBC and FreeTDS, runs statements and returns every result (columns
// with the SQL types the driver reports, rows as text, row counts) and every
// diagnostic, without any of the program's own data-access code.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace ferrolink::testing {

struct ProbeColumn {
  std::string name;
  SQLSMALLINT sql_type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
};

struct ProbeResult {
  std::vector<ProbeColumn> columns;                          // empty for a row count
  std::vector<std::vector<std::optional<std::string>>> rows;  // values as text (binary as hex)
  SQLLEN row_count = -1;
};

struct ProbeDiagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string text;
};

class OdbcProbe {
 public:
  OdbcProbe();
  ~OdbcProbe();
  OdbcProbe(const OdbcProbe&) = delete;
  OdbcProbe& operator=(const OdbcProbe&) = delete;

  // Connects; false with diagnostics() filled when the driver refuses.
  bool connect(const std::string& connection_string);
  // Runs one statement text (SQLExecDirect) and collects all its results.
  // False when SQLExecDirect or a later result failed; diagnostics() tell why.
  bool run(const std::string& sql);
  // SQLTables with no criteria (what ADO's adSchemaTables asks).
  bool tables();
  // Binds each row's values as text parameters and executes sql once per row,
  // through SQLPrepare/SQLExecute when prepared, else SQLExecDirect.
  bool insertRows(const std::string& sql, const std::vector<std::vector<std::optional<std::string>>>& rows,
                  bool prepared);
  bool setAutocommit(bool on);
  bool endTransaction(bool commit);

  SQLHDBC dbc() const { return dbc_; }
  const std::vector<ProbeResult>& results() const { return results_; }
  const std::vector<ProbeDiagnostic>& diagnostics() const { return diagnostics_; }
  // All diagnostic texts joined, for assertion messages.
  std::string diagnosticText() const;
  // First result set's first value, or "" when there is none.
  std::string scalar() const;

 private:
  void collect(SQLSMALLINT type, SQLHANDLE handle);
  bool drain(SQLHSTMT st, SQLRETURN r);

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::vector<ProbeResult> results_;
  std::vector<ProbeDiagnostic> diagnostics_;
};

}  // namespace ferrolink::testing
