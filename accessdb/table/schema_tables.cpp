// adSchemaTables rows (see accessdb/catalog.h).
#include "accessdb/catalog.h"

#include <algorithm>
#include <cctype>

#include "accessdb/name_compare.h"

namespace accessdb {

std::string SchemaTableType(Database& db, const CatalogEntry& e) {
  switch (e.type) {
    case object_type::kTable:
      // Rows of MSysObjects with type 1 include the hidden tables behind
      // complex columns (flagged system by ACE) and the catalog itself.
      if (e.flags & object_flag::kSystem) return "SYSTEM TABLE";
      if (e.flags & object_flag::kAccessSystem) return "ACCESS TABLE";
      return "TABLE";
    case object_type::kLinkedTable: return "LINK";
    case object_type::kOdbcLinkedTable: return "PASS-THROUGH";
    case object_type::kQuery:
      if (e.queryKind() == query_kind::kSelect && !db.queryHasParameters(e.id)) return "VIEW";
      return "";
    default: return "";
  }
}

std::vector<SchemaTableRow> SchemaTables(Database& db) {
  std::vector<SchemaTableRow> rows;
  for (const auto& e : db.catalog()) {
    std::string type = SchemaTableType(db, e);
    if (!type.empty()) rows.push_back({e.name, std::move(type)});
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const SchemaTableRow& a, const SchemaTableRow& b) {
    if (a.type != b.type) return a.type < b.type;
    return AccessNameLess(a.name, b.name);
  });
  return rows;
}

}  // namespace accessdb
