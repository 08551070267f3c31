// The catalog as the Jet/ACE OLE DB providers list it for adSchemaTables:
// one row per table, link and select query, with its TABLE_TYPE, ordered
// by TABLE_TYPE and then TABLE_NAME; and the SQL text of a stored query.
//
// Part of the engine's public surface. Defined in table/schema_tables.cpp
// and query/query_sql.cpp.
#pragma once

#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb {

struct SchemaTableRow {
  std::string name;  // TABLE_NAME
  std::string type;  // TABLE_TYPE: "ACCESS TABLE", "LINK", "PASS-THROUGH",
                     // "SYSTEM TABLE", "TABLE" or "VIEW"
};

// Types: local tables are "SYSTEM TABLE" (engine system flag), "ACCESS
// TABLE" (system tables Access itself keeps) or "TABLE"; linked Access
// tables "LINK"; ODBC links "PASS-THROUGH"; select queries without
// parameters "VIEW". Other queries (action, crosstab, union, pass-through,
// data-definition, parameter queries) are procedures, not listed here.
// Names compare case-insensitively, as the provider sorts them.
std::vector<SchemaTableRow> SchemaTables(Database& db);

// The TABLE_TYPE of one catalog entry ("" when it is not listed).
std::string SchemaTableType(Database& db, const CatalogEntry& entry);

// The SQL text of the stored query `name` (letter case ignored), rebuilt
// from its MSysQueries rows the way Microsoft Access shows it in SQL view:
// clauses on their own lines (CR LF between them), a semicolon at the end.
// Throws AccessError "Item not found in this collection." when the
// database has no query of that name, and AccessError naming the query
// when its stored rows are inconsistent.
std::string StoredQuerySql(Database& db, const std::string& name);

}  // namespace accessdb
