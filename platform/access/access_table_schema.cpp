// Access table schema (see access_table_schema.h).
//
// A table's logical indexes name what the user sees: the primary key
// (type 1), the indexes Access made for relationships (type 2, left out:
// the relationship itself is described) and the user's own; each points at
// the real index that holds the columns and the unique flag. Relationships
// live in MSysRelationships, one row per column pair, grouped by name.
#include "platform/access/access_table_schema.h"

#include <algorithm>
#include <map>

#include "accessdb/error.h"
#include "accessdb/name_compare.h"

namespace ferrolink::data {
namespace {

// MSysRelationships grbit bits (DAO's RelationAttributeEnum).
constexpr int64_t kRelationDontEnforce = 0x2;
constexpr int64_t kRelationInherited = 0x4;  // kept in a linked database
constexpr int64_t kRelationUpdateCascade = 0x100;
constexpr int64_t kRelationDeleteCascade = 0x1000;

const accessdb::RealIndexDef* RealIndex(const accessdb::TableDef& def, uint32_t number) {
  for (const auto& r : def.real_indexes)
    if (r.number == number) return &r;
  return nullptr;
}

std::vector<KeyColumn> KeyColumns(const accessdb::TableDef& def, const accessdb::RealIndexDef& real) {
  std::vector<KeyColumn> out;
  for (const auto& ic : real.columns)
    for (const auto& c : def.columns)
      if (c.number == ic.column_number) out.push_back({c.name, !ic.ascending});
  return out;
}

const accessdb::CatalogEntry* SystemTable(accessdb::Database& db, const char* name) {
  for (const auto& e : db.catalog())
    if (e.isTable() && accessdb::SameAccessName(e.name, name)) return &e;
  return nullptr;
}

void ReadRelationships(accessdb::Database& db, const std::string& table, TableSchema& out) {
  const accessdb::CatalogEntry* entry = SystemTable(db, "MSysRelationships");
  if (!entry) return;
  auto rels = db.tableAtPage(entry->tdefPage(), entry->name);
  auto col = [&](const char* name) {
    for (size_t i = 0; i < rels->columns.size(); ++i)
      if (accessdb::SameAccessName(rels->columns[i].name, name)) return int(i);
    return -1;
  };
  const int name_c = col("szRelationship"), grbit_c = col("grbit"), icol_c = col("icolumn"),
            obj_c = col("szObject"), col_c = col("szColumn"), ref_c = col("szReferencedObject"),
            refcol_c = col("szReferencedColumn");
  if (std::min({name_c, grbit_c, icol_c, obj_c, col_c, ref_c, refcol_c}) < 0) return;

  struct Pair {
    int64_t position;
    std::string column, referenced;
  };
  struct Relationship {
    std::string table;  // the one holding the key
    ForeignKeySchema key;
    std::vector<Pair> pairs;
  };
  std::map<std::string, Relationship> by_name;  // folded name
  std::vector<std::string> order;
  auto cursor = db.scan(rels, false);
  while (cursor->next()) {
    const auto& v = cursor->row();
    if (!accessdb::SameAccessName(v[size_t(obj_c)].text, table) &&
        !accessdb::SameAccessName(v[size_t(ref_c)].text, table))
      continue;
    const int64_t grbit = v[size_t(grbit_c)].integer;
    if (grbit & kRelationInherited) continue;
    const std::string key = accessdb::FoldAccessName(v[size_t(name_c)].text);
    auto [it, added] = by_name.try_emplace(key);
    if (added) {
      order.push_back(key);
      it->second.table = v[size_t(obj_c)].text;
      ForeignKeySchema& fk = it->second.key;
      fk.name = v[size_t(name_c)].text;
      fk.referenced_table = v[size_t(ref_c)].text;
      fk.enforced = !(grbit & kRelationDontEnforce);
      fk.on_update = grbit & kRelationUpdateCascade ? ReferenceAction::Cascade : ReferenceAction::NoAction;
      fk.on_delete = grbit & kRelationDeleteCascade ? ReferenceAction::Cascade : ReferenceAction::NoAction;
    }
    it->second.pairs.push_back({v[size_t(icol_c)].integer, v[size_t(col_c)].text, v[size_t(refcol_c)].text});
  }
  for (const std::string& key : order) {
    auto& [holder, fk, pairs] = by_name[key];
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.position < b.position; });
    for (const Pair& p : pairs) {
      fk.columns.push_back(p.column);
      fk.referenced_columns.push_back(p.referenced);
    }
    if (accessdb::SameAccessName(holder, table)) out.foreign_keys.push_back(std::move(fk));
    else out.referenced_by.push_back({holder, std::move(fk)});
  }
}

}  // namespace

TableSchema ReadAccessTableSchema(accessdb::Database& db, const std::string& table) {
  const accessdb::CatalogEntry* entry = db.findObject(table);
  if (!entry || !entry->isTable()) throw accessdb::AccessError(db.missingObjectMessage(table), -1305);
  auto def = db.table(entry->name);
  TableSchema out;
  out.table = def->name;
  for (const auto& c : def->columns) {
    ColumnSchema column;
    column.name = c.name;
    column.required = !c.isNullable();
    if (c.flags & accessdb::column_flag::kAutoLong) {
      IdentitySchema identity;
      // The TDEF keeps the last number handed out (what Access and the
      // engine's writer store there), the next row gets the one after it.
      identity.next = int64_t(def->next_autonumber) + 1;
      column.identity = identity;
    }
    column.guid_autonumber = (c.flags & accessdb::column_flag::kAutoGuid) != 0;
    out.columns.push_back(std::move(column));
  }
  for (const auto& li : def->logical_indexes) {
    const accessdb::RealIndexDef* real = RealIndex(*def, li.real_index);
    if (!real || li.type == 2) continue;
    if (li.type == 1) {
      out.primary_key_name = li.name;
      out.primary_key = KeyColumns(*def, *real);
      continue;
    }
    IndexSchema index;
    index.name = li.name;
    index.unique = real->flags & accessdb::index_flag::kUnique;
    index.columns = KeyColumns(*def, *real);
    out.indexes.push_back(std::move(index));
  }
  ReadRelationships(db, out.table, out);
  return out;
}

}  // namespace ferrolink::data
