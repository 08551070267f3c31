// The SQL text of a stored query, rebuilt from its MSysQueries rows the way
// Microsoft Access shows it in SQL view: clauses on their own lines (CR LF
// between them), a semicolon at the end. Data-definition and pass-through
// queries are their stored text as typed.
//
// Layer: tables, catalog and queries. Uses query_rows (the stored rows) and
// the catalog of database.h. Called by the data-access layer for the
// program's query text and by the tool's `query-sql` command.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/catalog.h"
#include "accessdb/database.h"
#include "accessdb/query/query_rows.h"

namespace accessdb {

inline constexpr const char* kQueryLineBreak = "\r\n";

// Builds the text from the rows (sorted as ReadQueryRows returns them).
// `object_flags` are the query's Flags in MSysObjects (their kind bits), with
// the kind row of the definition deciding when they say "select".
std::string BuildQuerySql(const std::vector<QueryRow>& rows, uint32_t object_flags,
                          const std::string& query_name);

// The FROM list: tables, aliases and subqueries combined with the joins into
// Access's nested "(A INNER JOIN B ON ...) LEFT JOIN C ON ..." form; separate
// table sources are joined by ", ".
std::string BuildFromList(const std::vector<const QueryRow*>& tables, const std::vector<const QueryRow*>& joins,
                          const std::string& query_name);

// A name as Access writes it: each dot-separated part in brackets when it
// holds anything but letters, digits and underscores (and is not bracketed
// already).
std::string QuoteIdentifier(const std::string& name, bool split_on_dots);

}  // namespace accessdb
