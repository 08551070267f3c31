// Layer: tables and catalog, write side (see relationship_writer.h).
#include "accessdb/write/relationship_writer.h"

#include <functional>
#include <memory>
#include <set>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_key.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/name_compare.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/catalog_writer.h"
#include "accessdb/write/index_creator.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_writer.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {
namespace {

std::vector<const ColumnDef*> Columns(const TableDef& table, const std::vector<std::string>& names) {
  std::vector<const ColumnDef*> out;
  std::set<uint16_t> seen;
  for (const std::string& n : names) {
    const ColumnDef* c = table.findColumn(n);
    if (!c || !seen.insert(c->number).second)
      throw AccessError("Invalid field definition '" + n + "' in definition of index or relationship.", -3409);
    out.push_back(c);
  }
  return out;
}

bool SameKind(const ColumnDef& a, const ColumnDef& b) {
  if (a.type != b.type) return false;
  if (a.type == ColumnType::Numeric) return a.precision == b.precision && a.scale == b.scale;
  return true;
}

void ScanAll(PageAllocator& alloc, std::shared_ptr<const TableDef> def,
             const std::function<void(const std::vector<Value>&)>& visit) {
  std::vector<uint32_t> pages;
  if (!def->owned_pages.isNull()) pages = UsageMapPages(alloc, def->owned_pages, nullptr);
  TableScanCursor cur(alloc.pager(), alloc.format(), def, pages);
  while (cur.next()) visit(cur.row());
}

// True when the referencing table has a unique index on exactly these columns.
bool HasUniqueIndexOn(const TableDef& table, const std::vector<const ColumnDef*>& cols) {
  for (const RealIndexDef& r : table.real_indexes) {
    if (r.columns.size() != cols.size() || !IsUniqueIndex(table, r)) continue;
    bool same = true;
    for (size_t i = 0; i < cols.size(); ++i) same &= r.columns[i].column_number == cols[i]->number;
    if (same) return true;
  }
  return false;
}

}  // namespace

void AddRelationship(PageAllocator& alloc, CatalogWriter& catalog, IndexMaintainer& indexes,
                     const NewRelationship& rel, uint32_t table_page, uint32_t referenced_page) {
  const FormatInfo& f = alloc.format();
  Pager& pager = alloc.pager();
  std::shared_ptr<const TableDef> from = ReadTableDef(pager, f, table_page, rel.table);
  std::shared_ptr<const TableDef> to = ReadTableDef(pager, f, referenced_page, rel.referenced_table);
  if (rel.columns.empty() || rel.columns.size() != rel.referenced_columns.size() ||
      rel.columns.size() > kMaxIndexColumns)
    throw AccessError("Relationship must be on the same number of fields with the same data types.", -3368);
  std::vector<const ColumnDef*> from_cols = Columns(*from, rel.columns);
  std::vector<const ColumnDef*> to_cols = Columns(*to, rel.referenced_columns);
  for (size_t i = 0; i < from_cols.size(); ++i)
    if (!SameKind(*from_cols[i], *to_cols[i]))
      throw AccessError("Relationship must be on the same number of fields with the same data types.", -3368);
  if (catalog.findRelationship(rel.name)) throw AccessError("Object '" + rel.name + "' already exists.", -3012);

  // The referenced side: a unique index on its columns, in their order.
  const RealIndexDef* unique = nullptr;
  for (const RealIndexDef& r : to->real_indexes) {
    if (r.columns.size() != to_cols.size() || !IsUniqueIndex(*to, r)) continue;
    bool same = true;
    for (size_t i = 0; i < to_cols.size(); ++i)
      same &= r.columns[i].column_number == to_cols[i]->number && r.columns[i].ascending;
    if (same) unique = &r;
  }
  if (!unique) throw AccessError("No unique index found for the referenced field of the primary table.", -3173);

  // Every referencing row whose columns are all filled has its row in the
  // referenced table (compared by index key, as Access compares them).
  {
    std::vector<uint8_t> versions = ReadTextSortVersions(pager, f, *to);
    IndexKeyRecipe recipe = MakeIndexKeyRecipe(f, *to, *unique, versions);
    std::set<std::vector<uint8_t>> keys;
    ScanAll(alloc, to, [&](const std::vector<Value>& row) { keys.insert(MakeIndexKey(recipe, row)); });
    std::vector<size_t> from_pos, to_pos;
    for (size_t i = 0; i < from_cols.size(); ++i) {
      from_pos.push_back(size_t(from_cols[i] - from->columns.data()));
      to_pos.push_back(size_t(to_cols[i] - to->columns.data()));
    }
    std::vector<Value> probe(to->columns.size());
    ScanAll(alloc, from, [&](const std::vector<Value>& row) {
      for (size_t i = 0; i < from_pos.size(); ++i) {
        if (row[from_pos[i]].isNull()) return;
        probe[to_pos[i]] = row[from_pos[i]];
      }
      if (!keys.count(MakeIndexKey(recipe, probe)))
        throw AccessError("You cannot add or change a record because a related record is required in table '" +
                              to->name + "'.", -3201);
    });
  }

  uint32_t grbit = 0;
  if (rel.cascade_updates) grbit |= relationship_flag::kCascadeUpdates;
  if (rel.cascade_deletes) grbit |= relationship_flag::kCascadeDeletes;
  if (HasUniqueIndexOn(*from, from_cols)) grbit |= relationship_flag::kOneToOne;

  // The two foreign-key indexes name each other by logical index number.
  const bool same_table = table_page == referenced_page;
  const uint32_t to_number = uint32_t(to->logical_indexes.size());
  const uint32_t from_number = same_table ? to_number + 1 : uint32_t(from->logical_indexes.size());

  // One side's foreign-key index: `side` 1 on the referenced table, 2 on
  // the referencing one; `other_index` and `other_page` name the other side.
  auto side_index = [&](std::string name, const std::vector<const ColumnDef*>& cols, uint8_t side,
                        uint32_t other_index, uint32_t other_page) {
    NewIndex x;
    x.name = std::move(name);
    for (const ColumnDef* c : cols) x.columns.push_back({c->name, true});
    x.foreign_key = true;
    x.unique = side == 1;
    x.rel_table_type = side;
    x.rel_index = int32_t(other_index);
    x.rel_table_page = other_page;
    x.cascade_updates = rel.cascade_updates;
    x.cascade_deletes = rel.cascade_deletes;
    x.sharing = side == 1 ? IndexSharing::UniqueWithColumns : IndexSharing::AnyWithColumns;
    return x;
  };
  AddIndexes(alloc, referenced_page, to->name,
             {side_index(UnusedIndexName(*to, "", true), to_cols, 1, from_number, table_page)});
  std::shared_ptr<const TableDef> from_now = ReadTableDef(pager, f, table_page, rel.table);
  AddIndexes(alloc, table_page, from->name,
             {side_index(UnusedIndexName(*from_now, rel.name, false), from_cols, 2, to_number, referenced_page)});

  auto rels = catalog.systemTable("MSysRelationships");
  if (!rels) throw AccessError("Could not find object 'MSysRelationships'.", -3011);
  {
    TableWriter writer(alloc, rels, &indexes);
    for (size_t i = 0; i < from_cols.size(); ++i) {
      std::vector<Value> row(rels->columns.size());
      auto set = [&](const char* col, auto&& fill) {
        int k = ColumnIndex(*rels, col);
        if (k >= 0) fill(row[size_t(k)]);
      };
      set("ccolumn", [&](Value& v) { v.setInt(int32_t(from_cols.size())); });
      set("grbit", [&](Value& v) { v.setInt(int32_t(grbit)); });
      set("icolumn", [&](Value& v) { v.setInt(int32_t(i)); });
      set("szColumn", [&](Value& v) { v.setText() = from_cols[i]->name; });
      set("szObject", [&](Value& v) { v.setText() = from->name; });
      set("szReferencedColumn", [&](Value& v) { v.setText() = to_cols[i]->name; });
      set("szReferencedObject", [&](Value& v) { v.setText() = to->name; });
      set("szRelationship", [&](Value& v) { v.setText() = rel.name; });
      writer.insert(row);
    }
    writer.finish();
  }
  catalog.addRelationship(rel.name);
}

void RemoveRelationship(PageAllocator& alloc, CatalogWriter& catalog, IndexMaintainer& indexes,
                        const std::string& name, const std::string& table) {
  const FormatInfo& f = alloc.format();
  auto object = catalog.findRelationship(name);
  auto rels = catalog.systemTable("MSysRelationships");
  std::vector<StoredRow> rows;
  if (rels) {
    const int name_col = ColumnIndex(*rels, "szRelationship");
    rows = FindRows(alloc, rels, [&](const TableDef&, const std::vector<Value>& v) {
      return name_col >= 0 && SameAccessName(v[size_t(name_col)].text, name);
    });
  }
  const int obj_col = rels ? ColumnIndex(*rels, "szObject") : -1;
  const int ref_col = rels ? ColumnIndex(*rels, "szReferencedObject") : -1;
  const int col_col = rels ? ColumnIndex(*rels, "szColumn") : -1;
  if (!object || rows.empty() || obj_col < 0 || ref_col < 0 || col_col < 0 ||
      !SameAccessName(rows[0].values[size_t(obj_col)].text, table))
    throw AccessError("Can't find table or constraint.", -3371);
  const std::string from_name = rows[0].values[size_t(obj_col)].text;
  const std::string to_name = rows[0].values[size_t(ref_col)].text;
  auto from_row = catalog.findObject(from_name);
  auto to_row = catalog.findObject(to_name);
  if (from_row && to_row) {
    const uint32_t from_page = uint32_t(catalog.idOf(*from_row)) & 0x00FFFFFFu;
    const uint32_t to_page = uint32_t(catalog.idOf(*to_row)) & 0x00FFFFFFu;
    auto from = ReadTableDef(alloc.pager(), f, from_page, from_name);
    std::set<uint16_t> columns;
    for (const auto& r : rows)
      if (const ColumnDef* c = from->findColumn(r.values[size_t(col_col)].text)) columns.insert(c->number);
    // The referencing side's index over exactly these columns, and the one it names.
    for (const LogicalIndexDef& l : from->logical_indexes) {
      if (l.type != 2 || l.rel_table_type != 2 || l.rel_table_page != to_page ||
          l.real_index >= from->real_indexes.size())
        continue;
      std::set<uint16_t> mine;
      for (const IndexColumn& c : from->real_indexes[l.real_index].columns) mine.insert(c.column_number);
      if (mine != columns) continue;
      const std::string referencing_index = l.name;
      const int32_t other_number = l.rel_index;
      std::string referenced_index;
      auto to = ReadTableDef(alloc.pager(), f, to_page, to_name);
      for (const LogicalIndexDef& m : to->logical_indexes)
        if (int32_t(m.number) == other_number && m.type == 2) referenced_index = m.name;
      DropIndex(alloc, from_page, from_name, referencing_index, true);
      if (!referenced_index.empty()) DropIndex(alloc, to_page, to_name, referenced_index, true);
      break;
    }
  }
  for (const auto& r : rows) DeleteStoredRow(alloc, indexes, *rels, r);
  catalog.removeObject(*object);
}

}  // namespace accessdb::write
