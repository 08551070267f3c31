// The catalog as the Jet/ACE OLE DB providers list it for adSchemaTables:
// one row per table, link and select query, with its TABLE_TYPE, ordered
// by TABLE_TYPE and then TABLE_NAME.
//
// Layer: table (used by the tool's "tables" and by platform/access/).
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

}  // namespace accessdb
