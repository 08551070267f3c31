// Layer: tables and catalog, write side (see catalog_writer.h).
#include "accessdb/write/catalog_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/name_compare.h"
#include "accessdb/page/usage_map.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_writer.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {
namespace {

constexpr uint32_t kCatalogPage = 2;
constexpr int32_t kDatabaseParent = 0x0F000000;
constexpr int32_t kFullAccess = 1048575;  // dbSecFullAccess
constexpr int32_t kQueryAccess = 1048319;  // what Access grants on a new query
const std::vector<uint8_t> kDefaultOwner = {0xA6, 0x33};  // Access's "Admin"

int64_t IntAt(const std::vector<Value>& v, int i) {
  return (i >= 0 && v[size_t(i)].kind == ValueKind::Int) ? v[size_t(i)].integer : 0;
}

// Now as an OLE automation date in local time, as Access stamps objects.
double NowAsOleDate() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  int64_t days_since_epoch = (timegm(&local)) / 86400;
  double frac = double(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
  return double(days_since_epoch + 25569) + frac;
}

// Access 97 keeps names in the file's code page: a name with a letter the
// code page lacks is not a valid name there.
void CheckNameFitsFile(const FormatInfo& f, const std::string& name) {
  std::vector<uint8_t> bytes;
  if (f.isJet3() && !EncodeCodePageText(name, f.code_page, bytes))
    throw AccessError("'" + name + "' is not a valid name. Make sure that it does not include invalid "
                      "characters or punctuation and that it is not too long.", -1055);
}

}  // namespace

int ColumnIndex(const TableDef& table, const char* name) {
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (SameAccessName(table.columns[i].name, name)) return int(i);
  return -1;
}

std::vector<StoredRow> FindRows(PageAllocator& alloc, std::shared_ptr<const TableDef> table,
                                const std::function<bool(const TableDef&, const std::vector<Value>&)>& keep) {
  std::vector<StoredRow> out;
  std::vector<uint32_t> pages;
  if (!table->owned_pages.isNull()) pages = UsageMapPages(alloc, table->owned_pages, nullptr);
  TableScanCursor cur(alloc.pager(), alloc.format(), table, pages);
  while (cur.next())
    if (keep(*table, cur.row())) out.push_back({cur.position(), cur.row()});
  return out;
}

void DeleteStoredRow(PageAllocator& alloc, IndexMaintainer& indexes, const TableDef& table, const StoredRow& row) {
  const Layout L = Layout::of(alloc.format());
  if (!table.real_indexes.empty()) indexes.removeRow(table, row.values, row.where);
  uint8_t* p = alloc.pager().pageForWrite(row.where.page);
  uint8_t* slot = p + L.slots_offset + 2 * row.where.row;
  Put16(slot, uint16_t(Le16(slot) | 0x8000 | 0x4000));
  uint8_t* tdef = alloc.pager().pageForWrite(table.tdef_page);
  uint32_t n = Le32(tdef + L.tdef_rows_offset);
  if (n > 0) Put32(tdef + L.tdef_rows_offset, n - 1);
}

CatalogWriter::CatalogWriter(PageAllocator& alloc, IndexMaintainer& indexes) : alloc_(alloc), indexes_(indexes) {
  objects_ = ReadTableDef(alloc_.pager(), alloc_.format(), kCatalogPage, "MSysObjects");
  CheckCatalogDef(*objects_, alloc_.pager().path());
  const int id_col = ColumnIndex(*objects_, "Id"), parent_col = ColumnIndex(*objects_, "ParentId");
  const int name_col = ColumnIndex(*objects_, "Name"), owner_col = ColumnIndex(*objects_, "Owner");
  if (id_col < 0 || parent_col < 0 || name_col < 0) ThrowCorrupt(alloc_.pager().path(), "catalog columns");
  int32_t databases_id = 0;
  auto rows = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    return IntAt(v, parent_col) == kDatabaseParent;
  });
  for (const auto& r : rows) {
    const std::string& name = r.values[size_t(name_col)].text;
    if (SameAccessName(name, "Tables")) tables_parent_ = int32_t(IntAt(r.values, id_col));
    if (SameAccessName(name, "Databases")) databases_id = int32_t(IntAt(r.values, id_col));
  }
  if (tables_parent_ == 0) ThrowCorrupt(alloc_.pager().path(), "no Tables container");
  if (owner_col >= 0 && databases_id != 0) {
    auto db = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
      return IntAt(v, parent_col) == databases_id && SameAccessName(v[size_t(name_col)].text, "MSysDb");
    });
    if (!db.empty() && db[0].values[size_t(owner_col)].kind == ValueKind::Bytes)
      owner_ = db[0].values[size_t(owner_col)].bytes;
  }
  if (owner_.empty()) owner_ = kDefaultOwner;
  const ColumnDef& name_def = objects_->columns[size_t(name_col)];
  if (name_def.sort_order != 0) sort_order_ = name_def.sort_order;
  auto versions = ReadTextSortVersions(alloc_.pager(), alloc_.format(), *objects_);
  if (size_t(name_col) < versions.size()) sort_version_ = versions[size_t(name_col)];
}

std::optional<StoredRow> CatalogWriter::findObject(const std::string& name) {
  const int name_col = ColumnIndex(*objects_, "Name"), type_col = ColumnIndex(*objects_, "Type");
  auto rows = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    int64_t type = IntAt(v, type_col);
    if (type != object_type::kTable && type != object_type::kQuery && type != object_type::kLinkedTable &&
        type != object_type::kOdbcLinkedTable)
      return false;
    return SameAccessName(v[size_t(name_col)].text, name);
  });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::optional<StoredRow> CatalogWriter::findById(int32_t id) {
  const int id_col = ColumnIndex(*objects_, "Id");
  auto rows = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    return IntAt(v, id_col) == id;
  });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

int32_t CatalogWriter::idOf(const StoredRow& row) const {
  return int32_t(IntAt(row.values, ColumnIndex(*objects_, "Id")));
}
int16_t CatalogWriter::typeOf(const StoredRow& row) const {
  return int16_t(IntAt(row.values, ColumnIndex(*objects_, "Type")));
}
std::string CatalogWriter::nameOf(const StoredRow& row) const {
  return row.values[size_t(ColumnIndex(*objects_, "Name"))].text;
}

std::shared_ptr<const TableDef> CatalogWriter::systemTable(const char* name) {
  const int name_col = ColumnIndex(*objects_, "Name"), type_col = ColumnIndex(*objects_, "Type");
  const int id_col = ColumnIndex(*objects_, "Id"), parent_col = ColumnIndex(*objects_, "ParentId");
  auto rows = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    return IntAt(v, type_col) == object_type::kTable && IntAt(v, parent_col) == tables_parent_ &&
           SameAccessName(v[size_t(name_col)].text, name);
  });
  if (rows.empty()) return nullptr;
  uint32_t page = uint32_t(IntAt(rows[0].values, id_col)) & 0x00FFFFFFu;
  return ReadTableDef(alloc_.pager(), alloc_.format(), page, name);
}

void CatalogWriter::insertRow(std::shared_ptr<const TableDef> table, std::vector<Value> values) {
  TableWriter writer(alloc_, table, &indexes_);
  writer.insert(values);
  writer.finish();
}

void CatalogWriter::addTable(const std::string& name, uint32_t tdef_page, const std::vector<uint8_t>& properties) {
  insertObjectRow(int32_t(tdef_page), name, object_type::kTable, 0, properties);
  grantAccess(int32_t(tdef_page), kFullAccess);
}

int32_t CatalogWriter::addQuery(const std::string& name, uint32_t flags) {
  // Objects without a definition page are numbered from 0x80000000 up; a
  // query takes the number after the highest one in use, in the catalog or
  // in MSysQueries (rows a damaged file may have kept).
  const int id_col = ColumnIndex(*objects_, "Id");
  uint32_t highest = 0x7FFFFFFFu;
  auto consider = [&](const Value& v) {
    if (v.kind == ValueKind::Int && (uint32_t(v.integer) & 0x80000000u) && uint32_t(v.integer) > highest)
      highest = uint32_t(v.integer);
  };
  FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    consider(v[size_t(id_col)]);
    return false;
  });
  if (auto queries = systemTable("MSysQueries")) {
    const int object_col = ColumnIndex(*queries, "ObjectId");
    if (object_col >= 0)
      FindRows(alloc_, queries, [&](const TableDef&, const std::vector<Value>& v) {
        consider(v[size_t(object_col)]);
        return false;
      });
  }
  if (highest == 0xFFFFFFFFu) throw AccessError("The database has no free object id left for a new query.", -3047);
  const int32_t id = int32_t(highest + 1);
  insertObjectRow(id, name, object_type::kQuery, flags, {});
  grantAccess(id, kQueryAccess);
  return id;
}

void CatalogWriter::insertObjectRow(int32_t id, const std::string& name, int16_t type, uint32_t flags,
                                    const std::vector<uint8_t>& properties) {
  CheckNameFitsFile(alloc_.format(), name);
  std::vector<Value> row(objects_->columns.size());
  const double now = NowAsOleDate();
  auto set = [&](const char* col, auto&& fill) {
    int i = ColumnIndex(*objects_, col);
    if (i >= 0) fill(row[size_t(i)]);
  };
  set("Id", [&](Value& v) { v.setInt(id); });
  set("ParentId", [&](Value& v) { v.setInt(tables_parent_); });
  set("Name", [&](Value& v) { v.setText() = name; });
  set("Type", [&](Value& v) { v.setInt(type); });
  set("DateCreate", [&](Value& v) { v.setDate(now); });
  set("DateUpdate", [&](Value& v) { v.setDate(now); });
  set("Flags", [&](Value& v) { v.setInt(int32_t(flags)); });
  set("Owner", [&](Value& v) { v.setBytes() = owner_; });
  if (!properties.empty()) set("LvProp", [&](Value& v) { v.setBytes() = properties; });
  insertRow(objects_, std::move(row));
}

void CatalogWriter::grantAccess(int32_t id, int32_t rights) {
  // Access refuses to open an object that has no access-control entry: give
  // the new one its rights for every account the Tables container lists.
  auto aces = systemTable("MSysACEs");
  if (!aces) return;
  const int obj_col = ColumnIndex(*aces, "ObjectId"), sid_col = ColumnIndex(*aces, "SID");
  const int acm_col = ColumnIndex(*aces, "ACM"), inh_col = ColumnIndex(*aces, "FInheritable");
  if (obj_col < 0 || sid_col < 0 || acm_col < 0) return;
  auto parents = FindRows(alloc_, aces, [&](const TableDef&, const std::vector<Value>& v) {
    return IntAt(v, obj_col) == tables_parent_;
  });
  std::vector<std::vector<uint8_t>> sids;
  for (const auto& p : parents)
    if (p.values[size_t(sid_col)].kind == ValueKind::Bytes) sids.push_back(p.values[size_t(sid_col)].bytes);
  if (sids.empty()) sids.push_back(kDefaultOwner);
  TableWriter writer(alloc_, aces, &indexes_);
  for (const auto& sid : sids) {
    std::vector<Value> ace(aces->columns.size());
    ace[size_t(acm_col)].setInt(rights);
    if (inh_col >= 0) ace[size_t(inh_col)].setBool(false);
    ace[size_t(obj_col)].setInt(id);
    ace[size_t(sid_col)].setBytes() = sid;
    writer.insert(ace);
  }
  writer.finish();
}

std::optional<StoredRow> CatalogWriter::findRelationship(const std::string& name) {
  const int name_col = ColumnIndex(*objects_, "Name"), type_col = ColumnIndex(*objects_, "Type");
  auto rows = FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    return IntAt(v, type_col) == object_type::kRelationship && SameAccessName(v[size_t(name_col)].text, name);
  });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

void CatalogWriter::addRelationship(const std::string& name) {
  CheckNameFitsFile(alloc_.format(), name);
  const int id_col = ColumnIndex(*objects_, "Id"), parent_col = ColumnIndex(*objects_, "ParentId");
  const int name_col = ColumnIndex(*objects_, "Name");
  int32_t container = 0;
  uint32_t last_synthetic = 0;
  FindRows(alloc_, objects_, [&](const TableDef&, const std::vector<Value>& v) {
    const int32_t id = int32_t(IntAt(v, id_col));
    if (IntAt(v, parent_col) == kDatabaseParent && SameAccessName(v[size_t(name_col)].text, "Relationships"))
      container = id;
    if (id < 0) last_synthetic = std::max(last_synthetic, uint32_t(id) & 0x00FFFFFFu);
    return false;
  });
  if (container == 0) ThrowCorrupt(alloc_.pager().path(), "no Relationships container");
  std::vector<Value> row(objects_->columns.size());
  const double now = NowAsOleDate();
  auto set = [&](const char* col, auto&& fill) {
    int i = ColumnIndex(*objects_, col);
    if (i >= 0) fill(row[size_t(i)]);
  };
  set("Id", [&](Value& v) { v.setInt(int32_t(0x80000000u | (last_synthetic + 1))); });
  set("ParentId", [&](Value& v) { v.setInt(container); });
  set("Name", [&](Value& v) { v.setText() = name; });
  set("Type", [&](Value& v) { v.setInt(object_type::kRelationship); });
  set("DateCreate", [&](Value& v) { v.setDate(now); });
  set("DateUpdate", [&](Value& v) { v.setDate(now); });
  set("Flags", [&](Value& v) { v.setInt(0); });
  set("Owner", [&](Value& v) { v.setBytes() = owner_; });
  insertRow(objects_, std::move(row));
}

void CatalogWriter::rename(const StoredRow& row, const std::string& new_name) {
  CheckNameFitsFile(alloc_.format(), new_name);
  const std::string old_name = nameOf(row);
  const bool table = typeOf(row) == object_type::kTable;
  std::vector<Value> values = row.values;
  values[size_t(ColumnIndex(*objects_, "Name"))].setText() = new_name;
  int upd = ColumnIndex(*objects_, "DateUpdate");
  if (upd >= 0) values[size_t(upd)].setDate(NowAsOleDate());
  DeleteStoredRow(alloc_, indexes_, *objects_, row);
  insertRow(objects_, std::move(values));
  if (table) renameInRelationships(old_name, new_name);
}

void CatalogWriter::renameInRelationships(const std::string& old_name, const std::string& new_name) {
  // A relationship names its two tables in MSysRelationships (szObject, the
  // table holding the foreign key; szReferencedObject, the one it points
  // to). Left with the old name, it would tie nothing and Access would drop
  // it; the foreign-key indexes in the table definitions name tables by
  // page and need no change.
  auto rels = systemTable("MSysRelationships");
  if (!rels) return;
  const int from = ColumnIndex(*rels, "szObject"), to = ColumnIndex(*rels, "szReferencedObject");
  auto names = [&](const std::vector<Value>& v, int col) {
    return col >= 0 && v[size_t(col)].kind == ValueKind::Text && SameAccessName(v[size_t(col)].text, old_name);
  };
  auto rows = FindRows(alloc_, rels, [&](const TableDef&, const std::vector<Value>& v) {
    return names(v, from) || names(v, to);
  });
  if (rows.empty()) return;
  for (const auto& r : rows) DeleteStoredRow(alloc_, indexes_, *rels, r);
  rels = systemTable("MSysRelationships");
  TableWriter writer(alloc_, rels, &indexes_);
  for (auto& r : rows) {
    std::vector<Value> values = r.values;
    for (int col : {from, to})
      if (names(values, col)) values[size_t(col)].setText() = new_name;
    writer.insert(values);
  }
  writer.finish();
}

void CatalogWriter::removeObject(const StoredRow& row) {
  const int32_t id = idOf(row);
  const bool query = typeOf(row) == object_type::kQuery;
  DeleteStoredRow(alloc_, indexes_, *objects_, row);
  auto removeWhere = [&](const char* table_name, const char* id_column) {
    auto table = systemTable(table_name);
    if (!table) return;
    int col = ColumnIndex(*table, id_column);
    if (col < 0) return;
    auto rows = FindRows(alloc_, table, [&](const TableDef&, const std::vector<Value>& v) {
      return IntAt(v, col) == id;
    });
    for (const auto& r : rows) DeleteStoredRow(alloc_, indexes_, *table, r);
  };
  removeWhere("MSysACEs", "ObjectId");
  if (query) removeWhere("MSysQueries", "ObjectId");
}

}  // namespace accessdb::write
