// Layer: SQL. Turns the SELECT of a CREATE VIEW into the rows Access keeps
// for a stored select query in MSysQueries (query/query_rows.h), the way
// Access stores a query typed in its SQL view: the select list with its
// aliases, one row per table and per join of the FROM clause, the WHERE,
// GROUP BY, HAVING and ORDER BY pieces and the DISTINCT/TOP flags.
// Expressions are kept as the text typed; a UNION keeps its two sides as
// text, as Access does.
//
// Only select queries: PARAMETERS, TRANSFORM, SELECT ... INTO and the action
// queries are refused with "Only simple SELECT queries are allowed in
// VIEWS.", a malformed SELECT with Access's syntax messages.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/query/query_rows.h"

namespace accessdb::sql {

struct StoredSelect {
  uint32_t object_flags = 0;   // query_kind::kSelect or kUnion: the MSysObjects Flags
  std::vector<QueryRow> rows;  // in storing order, without their Order bytes
};

// `select` is the text after AS (a trailing ";" allowed). `column_names`
// (may be empty) renames the output columns in order, as the column list of
// CREATE VIEW name (a, b, ...) does.
StoredSelect DefineStoredSelect(const std::string& select, const std::vector<std::string>& column_names);

}  // namespace accessdb::sql
