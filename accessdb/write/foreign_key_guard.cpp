// Layer: rows, write side (see foreign_key_guard.h).
#include "accessdb/write/foreign_key_guard.h"

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/catalog_writer.h"
#include "accessdb/write/page_allocator.h"

namespace accessdb::write {
namespace {

constexpr uint8_t kForeignKey = 2;
constexpr uint8_t kReferencingSide = 2;

size_t PositionOf(const TableDef& t, uint16_t column_number) {
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].number == column_number) return i;
  return t.columns.size();
}

}  // namespace

bool ForeignKeyGuard::Needed(const TableDef& table) {
  for (const LogicalIndexDef& l : table.logical_indexes)
    if (l.type == kForeignKey && l.rel_table_type == kReferencingSide && l.rel_index >= 0) return true;
  return false;
}

ForeignKeyGuard::ForeignKeyGuard(PageAllocator& alloc, const TableDef& table) {
  if (!Needed(table)) return;
  auto objects = ReadTableDef(alloc.pager(), alloc.format(), 2, "MSysObjects");
  const int id_col = ColumnIndex(*objects, "Id"), name_col = ColumnIndex(*objects, "Name");
  for (const LogicalIndexDef& l : table.logical_indexes) {
    if (l.type != kForeignKey || l.rel_table_type != kReferencingSide || l.rel_index < 0) continue;
    std::string name;
    FindRows(alloc, objects, [&](const TableDef&, const std::vector<Value>& v) {
      if (id_col >= 0 && name_col >= 0 && v[size_t(id_col)].kind == ValueKind::Int &&
          (uint32_t(v[size_t(id_col)].integer) & 0x00FFFFFFu) == l.rel_table_page && v[size_t(id_col)].integer > 0)
        name = v[size_t(name_col)].text;
      return false;
    });
    Rule rule;
    rule.referenced = ReadTableDef(alloc.pager(), alloc.format(), l.rel_table_page, name);
    const LogicalIndexDef* other = nullptr;
    for (const LogicalIndexDef& m : rule.referenced->logical_indexes)
      if (m.number == uint32_t(l.rel_index)) other = &m;
    if (!other || other->real_index >= rule.referenced->real_indexes.size() ||
        l.real_index >= table.real_indexes.size())
      continue;  // a broken link is the check's to report, not a reason to refuse rows
    const RealIndexDef& mine = table.real_indexes[l.real_index];
    const RealIndexDef& theirs = rule.referenced->real_indexes[other->real_index];
    if (mine.columns.size() != theirs.columns.size()) continue;
    rule.real_index = other->real_index;
    for (size_t i = 0; i < mine.columns.size(); ++i)
      rule.positions.push_back({PositionOf(table, mine.columns[i].column_number),
                                PositionOf(*rule.referenced, theirs.columns[i].column_number)});
    rules_.push_back(std::move(rule));
  }
}

void ForeignKeyGuard::check(IndexMaintainer& indexes, const std::vector<Value>& row) const {
  for (const Rule& rule : rules_) {
    std::vector<Value> probe(rule.referenced->columns.size());
    bool filled = true;
    for (const auto& [from, to] : rule.positions) {
      if (from >= row.size() || to >= probe.size() || row[from].isNull()) {
        filled = false;
        break;
      }
      probe[to] = row[from];
    }
    if (!filled) continue;
    if (!indexes.containsRowKey(*rule.referenced, rule.real_index, probe))
      throw AccessError("You cannot add or change a record because a related record is required in table '" +
                            rule.referenced->name + "'.", -3201);
  }
}

}  // namespace accessdb::write
