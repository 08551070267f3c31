// Reading a query's rows. MSysQueries is small (a few dozen rows per query),
// so a scan is cheaper than setting up its index.
#include "accessdb/query/query_rows.h"

#include <algorithm>

namespace accessdb {
namespace {

std::optional<std::string> TextOf(const Value& v) {
  if (v.kind != ValueKind::Text) return std::nullopt;
  return v.text;
}

std::optional<int64_t> IntOf(const Value& v) {
  if (v.kind == ValueKind::Int) return v.integer;
  if (v.kind == ValueKind::Bool) return v.boolean ? 1 : 0;
  return std::nullopt;
}

}  // namespace

std::vector<QueryRow> ReadQueryRows(Database& db, int32_t object_id) {
  const CatalogEntry* table = db.findObject("MSysQueries");
  if (!table || !table->isTable()) throw AccessError("The database has no MSysQueries table.");
  std::shared_ptr<const TableDef> def = db.tableAtPage(table->tdefPage(), table->name);
  auto column = [&](const char* name) -> int {
    const ColumnDef* c = def->findColumn(name);
    if (!c) return -1;
    return int(c - def->columns.data());
  };
  int c_object = column("ObjectId"), c_attribute = column("Attribute"), c_expression = column("Expression");
  int c_flag = column("Flag"), c_extra = column("LvExtra"), c_name1 = column("Name1"), c_name2 = column("Name2");
  int c_order = column("Order");
  if (c_object < 0 || c_attribute < 0) throw AccessError("MSysQueries lacks its ObjectId or Attribute column.");

  std::vector<QueryRow> rows;
  std::unique_ptr<TableCursor> cursor = db.scan(def, false);
  while (cursor->next()) {
    const std::vector<Value>& r = cursor->row();
    std::optional<int64_t> id = IntOf(r[c_object]);
    if (!id || int32_t(*id) != object_id) continue;
    QueryRow row;
    row.attribute = int(IntOf(r[c_attribute]).value_or(-1));
    if (c_expression >= 0) row.expression = TextOf(r[c_expression]);
    if (c_flag >= 0) {
      if (auto f = IntOf(r[c_flag])) row.flag = int(*f);
    }
    if (c_extra >= 0) {
      if (auto x = IntOf(r[c_extra])) row.extra = int32_t(*x);
    }
    if (c_name1 >= 0) row.name1 = TextOf(r[c_name1]);
    if (c_name2 >= 0) row.name2 = TextOf(r[c_name2]);
    if (c_order >= 0 && r[c_order].kind == ValueKind::Bytes) row.order = r[c_order].bytes;
    rows.push_back(std::move(row));
  }
  // Storage order breaks ties, as the table's own index would.
  std::stable_sort(rows.begin(), rows.end(), [](const QueryRow& a, const QueryRow& b) {
    if (a.attribute != b.attribute) return a.attribute < b.attribute;
    return a.order < b.order;
  });
  return rows;
}

}  // namespace accessdb
