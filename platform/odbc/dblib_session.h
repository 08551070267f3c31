// ODBC back end, the one file that speaks to FreeTDS's db-lib (libsybdb):
// a bulk-copy login and its bcp calls, with db-lib's and the server's
// messages turned into DataError. Apart from the rest of the back end
// because sybdb.h and the ODBC headers cannot be included together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ferrolink::data::odbc {

class DbLibSession {
 public:
  // How a column's value is handed to db-lib.
  enum class HostType { Char, Binary, Int8, Float8, Bit };

  // Logs in with the server, port and encryption of section `section` of
  // the FreeTDS settings file `conf_path`, then starts a bulk copy into
  // `quoted_table`. `keep_identity`: the table has an IDENTITY column whose
  // values are sent and kept (without it the server gives out its own).
  // Throws DataError with the server's or db-lib's text.
  DbLibSession(const std::string& conf_path, const std::string& section, const std::string& user,
               const std::string& password, const std::string& database, const std::string& quoted_table,
               long login_seconds, long query_seconds, bool keep_identity = false);
  ~DbLibSession();
  DbLibSession(const DbLibSession&) = delete;
  DbLibSession& operator=(const DbLibSession&) = delete;

  // Binds column `column` (1-based) to `address`; `length` is the byte count
  // for Char and Binary, -1 for the fixed types, 0 for NULL.
  void bind(int column, HostType type, const void* address, int32_t length);
  // Points a bound column at a new value (same type).
  void point(int column, const void* address, int32_t length);
  // Binds (or points) column `column` to a date and time held by the
  // session: `days` since 1900-01-01 (negative before), `ticks` of 100 ns
  // since midnight. db-lib converts it to the column's date type exactly.
  void putDateTime(int column, bool bind, int32_t days, uint64_t ticks);
  void sendRow();
  // Ends a batch: the server stores its rows. Returns the rows stored.
  int64_t batch();
  // Ends the copy (stores the last batch) and logs out.
  int64_t done();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferrolink::data::odbc
