// ODBC back end, reading the program's own SELECT texts: the statement that
// counts a record set's rows, and the table that an updatable record set's
// AddNew inserts into. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ferrolink::data::odbc {

struct CountQuery {
  std::string sql;                 // returns one row, one integer
  std::optional<int64_t> top;      // the TOP n of the source, which caps the count
};

// "SELECT [TOP n] * FROM rest" counts as "SELECT COUNT(*) FROM rest";
// any other query is counted as a derived table.
CountQuery CountQueryFor(const std::string& select_sql);

// The table of "select ... from T [where ...]", ready for an INSERT: a bare
// name is bracketed, a bracketed or qualified name is kept as written.
// Empty when the text is not of that form.
std::optional<std::string> InsertTargetOf(const std::string& select_sql);

}  // namespace ferrolink::data::odbc
