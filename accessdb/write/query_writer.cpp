// Layer: tables and catalog, write side (see query_writer.h).
#include "accessdb/write/query_writer.h"

#include <map>

#include "accessdb/error.h"
#include "accessdb/write/catalog_writer.h"
#include "accessdb/write/table_writer.h"

namespace accessdb::write {

void WriteQueryRows(PageAllocator& alloc, IndexMaintainer& indexes, std::shared_ptr<const TableDef> queries,
                    int32_t object_id, const std::vector<QueryRow>& rows) {
  const int c_object = ColumnIndex(*queries, "ObjectId"), c_attribute = ColumnIndex(*queries, "Attribute");
  const int c_expression = ColumnIndex(*queries, "Expression"), c_flag = ColumnIndex(*queries, "Flag");
  const int c_name1 = ColumnIndex(*queries, "Name1"), c_name2 = ColumnIndex(*queries, "Name2");
  const int c_order = ColumnIndex(*queries, "Order"), c_extra = ColumnIndex(*queries, "LvExtra");
  if (c_object < 0 || c_attribute < 0 || c_expression < 0 || c_flag < 0 || c_name1 < 0 || c_name2 < 0)
    throw AccessError("MSysQueries lacks the columns a stored query needs.");
  std::map<int, uint32_t> numbers;
  TableWriter writer(alloc, queries, &indexes);
  for (const QueryRow& r : rows) {
    std::vector<Value> v(queries->columns.size());
    v[size_t(c_object)].setInt(object_id);
    v[size_t(c_attribute)].setInt(r.attribute);
    if (r.expression) v[size_t(c_expression)].setText() = *r.expression;
    if (r.flag) v[size_t(c_flag)].setInt(*r.flag);
    if (r.name1) v[size_t(c_name1)].setText() = *r.name1;
    if (r.name2) v[size_t(c_name2)].setText() = *r.name2;
    if (r.extra && c_extra >= 0) v[size_t(c_extra)].setInt(*r.extra);
    if (c_order >= 0 && queries->columns[size_t(c_order)].type == ColumnType::Binary) {
      const uint32_t n = ++numbers[r.attribute];
      v[size_t(c_order)].setBytes() = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    }
    writer.insert(v);
  }
  writer.finish();
}

}  // namespace accessdb::write
