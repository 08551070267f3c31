// The test-only ODBC client (see odbc_probe.h).
#include "tests/tds/odbc_probe.h"

#include <cstdio>

namespace ferrolink::testing {

// The ODBC 3 version attribute is set before the connection handle is allocated, because the
// driver manager requires it by then. Return codes are not checked here.
OdbcProbe::OdbcProbe() {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
}

// The connection is disconnected only if connect succeeded. It is freed before the environment it
// was allocated from.
OdbcProbe::~OdbcProbe() {
  if (connected_) SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Appends, and never clears, every diagnostic record of the handle, from record 1 up to the first
// record the driver does not return. Callers clear diagnostics_ first when they want only their
// own records. Texts longer than 2047 bytes are cut to the buffer.
void OdbcProbe::collect(SQLSMALLINT type, SQLHANDLE handle) {
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[2048] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len);
    if (!SQL_SUCCEEDED(r)) break;
    diagnostics_.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)});
  }
}

// The completed connection string written to out is not used. Records are collected even on
// success, so warnings also show up in diagnostics().
bool OdbcProbe::connect(const std::string& cs) {
  diagnostics_.clear();
  SQLCHAR out[1024];
  SQLSMALLINT out_len = 0;
  SQLRETURN r = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, out, sizeof out, &out_len,
                                 SQL_DRIVER_NOPROMPT);
  collect(SQL_HANDLE_DBC, dbc_);
  connected_ = SQL_SUCCEEDED(r);
  return connected_;
}

// run and tables both reset results and diagnostics, then pass a fresh statement and its first
// return code to drain, which frees the statement.
bool OdbcProbe::run(const std::string& sql) {
  results_.clear();
  diagnostics_.clear();
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  SQLRETURN r = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
  return drain(st, r);
}

bool OdbcProbe::tables() {
  results_.clear();
  diagnostics_.clear();
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  SQLRETURN r = SQLTables(st, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  return drain(st, r);
}

// One statement handle serves every row. SQLBindParameter keeps pointers to ind[i] and to the
// row's strings, so both stay alive through that row's execute. A failed prepare or execute stops
// the loop, and SQL_NO_DATA, for example from a statement that touches no rows, still counts as
// success.
bool OdbcProbe::insertRows(const std::string& sql, const std::vector<std::vector<std::optional<std::string>>>& rows,
                           bool prepared) {
  results_.clear();
  diagnostics_.clear();
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  bool ok = true;
  if (prepared) {
    SQLRETURN p = SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    collect(SQL_HANDLE_STMT, st);
    if (!SQL_SUCCEEDED(p)) ok = false;
  }
  for (const auto& row : rows) {
    if (!ok) break;
    std::vector<SQLLEN> ind(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      ind[i] = row[i] ? static_cast<SQLLEN>(row[i]->size()) : SQL_NULL_DATA;
      // The column size is the text length plus one ("abc" gives 4); a NULL gets 1 and a null
      // value pointer.
      SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                       row[i] ? row[i]->size() + 1 : 1, 0, row[i] ? (SQLPOINTER)row[i]->c_str() : nullptr, 0, &ind[i]);
    }
    SQLRETURN r = prepared ? SQLExecute(st) : SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    collect(SQL_HANDLE_STMT, st);
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) ok = false;
    // Closing the cursor lets the same handle execute again for the next row while keeping it
    // prepared.
    SQLFreeStmt(st, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

// Each pass of the loop records one result: its columns, then either all its rows or its row
// count. SQL_NO_DATA from the first call means success with no result. Any fetch or SQLGetData
// failure marks the call failed but keeps reading later results.
bool OdbcProbe::drain(SQLHSTMT st, SQLRETURN r) {
  collect(SQL_HANDLE_STMT, st);
  bool ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
  while (SQL_SUCCEEDED(r)) {
    ProbeResult res;
    SQLSMALLINT ncols = 0;
    SQLNumResultCols(st, &ncols);
    for (SQLSMALLINT c = 1; c <= ncols; ++c) {
      SQLCHAR name[256] = {0};
      SQLSMALLINT name_len = 0;
      ProbeColumn col;
      SQLDescribeCol(st, c, name, sizeof name, &name_len, &col.sql_type, &col.size, &col.digits, &col.nullable);
      col.name = reinterpret_cast<char*>(name);
      res.columns.push_back(col);
    }
    if (ncols > 0) {
      while (true) {
        SQLRETURN f = SQLFetch(st);
        if (f == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(f)) {
          collect(SQL_HANDLE_STMT, st);
          ok = false;
          break;
        }
        std::vector<std::optional<std::string>> row;
        for (SQLSMALLINT c = 1; c <= ncols; ++c) {
          // Binary types are read as raw bytes and turned into hex. Every other type is read as
          // driver-converted text.
          bool binary = res.columns[c - 1].sql_type == SQL_BINARY || res.columns[c - 1].sql_type == SQL_VARBINARY ||
                        res.columns[c - 1].sql_type == SQL_LONGVARBINARY;
          std::string value;
          SQLLEN ind = 0;
          bool null = false;
          // Reads the value in 4096-byte pieces; text pieces hold 4095 characters plus the
          // terminator. ind reports what remained before each call, so a 10000-byte binary gives
          // ind 10000, 5904, then 1808, and takes 4096 + 4096 + 1808 bytes. Each byte becomes two
          // hex digits.
          while (true) {
            char buf[4096];
            SQLRETURN g = SQLGetData(st, c, binary ? SQL_C_BINARY : SQL_C_CHAR, buf, sizeof buf, &ind);
            if (g == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(g)) {
              collect(SQL_HANDLE_STMT, st);
              ok = false;
              break;
            }
            if (ind == SQL_NULL_DATA) {
              null = true;
              break;
            }
            size_t room = binary ? sizeof buf : sizeof buf - 1;
            size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room) ? room : static_cast<size_t>(ind);
            if (binary) {
              for (size_t k = 0; k < got; ++k) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(buf[k]));
                value += hex;
              }
            } else {
              value.append(buf, got);
            }
            // This stops at the last piece. A truncated piece, or SQL_NO_TOTAL, loops for the
            // rest, and SQL_NO_DATA ends it too.
            if (g == SQL_SUCCESS || (ind != SQL_NO_TOTAL && static_cast<size_t>(ind) <= room)) break;
          }
          if (null) {
            row.push_back(std::nullopt);
          } else {
            row.push_back(value);
          }
        }
        res.rows.push_back(std::move(row));
      }
    } else {
      // A result without columns keeps its row count. It stays -1 when the driver reports none.
      SQLRowCount(st, &res.row_count);
    }
    results_.push_back(std::move(res));
    // SQLMoreResults moves to the next result. SQL_NO_DATA ends the loop, and informational
    // messages, such as the sp_rename caution, are collected here.
    r = SQLMoreResults(st);
    collect(SQL_HANDLE_STMT, st);
    if (r == SQL_ERROR) ok = false;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

// setAutocommit and endTransaction append their diagnostics without clearing earlier ones.
bool OdbcProbe::setAutocommit(bool on) {
  SQLRETURN r = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
  collect(SQL_HANDLE_DBC, dbc_);
  return SQL_SUCCEEDED(r);
}

bool OdbcProbe::endTransaction(bool commit) {
  SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  collect(SQL_HANDLE_DBC, dbc_);
  return SQL_SUCCEEDED(r);
}

std::string OdbcProbe::diagnosticText() const {
  std::string all;
  for (const auto& d : diagnostics_) all += "[" + d.state + "/" + std::to_string(d.native) + "] " + d.text + "\n";
  return all;
}

// Takes the first value of the first result that has columns, a row, and a non-NULL first value,
// so a NULL there moves on to later results. The "" fallback makes std::stol in callers throw.
std::string OdbcProbe::scalar() const {
  for (const auto& r : results_) {
    if (!r.columns.empty() && !r.rows.empty() && r.rows[0][0]) return *r.rows[0][0];
  }
  return "";
}

}  // namespace ferrolink::testing
