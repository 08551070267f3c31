// Relationships: reading and verification (see relationship_check.h).
#include "accessdb/index/relationship_check.h"

#include <map>
#include <set>

#include "accessdb/index/index_key.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/name_compare.h"

namespace accessdb {
namespace {

int ColumnAt(const TableDef& t, const char* name) {
  const ColumnDef* c = t.findColumn(name);
  return c ? int(c - t.columns.data()) : -1;
}

struct StoredRelationship {
  Relationship rel;
  std::vector<bool> seen;
  std::string damage;
};

std::vector<StoredRelationship> ReadStored(Database& db) {
  std::vector<StoredRelationship> out;
  const CatalogEntry* entry = nullptr;
  for (const CatalogEntry& e : db.catalog())
    if (e.isTable() && SameAccessName(e.name, "MSysRelationships")) entry = &e;
  if (!entry) return out;
  auto def = db.tableAtPage(entry->tdefPage(), entry->name);
  const int name = ColumnAt(*def, "szRelationship"), grbit = ColumnAt(*def, "grbit");
  const int ccol = ColumnAt(*def, "ccolumn"), icol = ColumnAt(*def, "icolumn");
  const int obj = ColumnAt(*def, "szObject"), col = ColumnAt(*def, "szColumn");
  const int robj = ColumnAt(*def, "szReferencedObject"), rcol = ColumnAt(*def, "szReferencedColumn");
  if (name < 0 || grbit < 0 || ccol < 0 || icol < 0 || obj < 0 || col < 0 || robj < 0 || rcol < 0) return out;
  auto cur = db.scan(def, false);
  std::map<std::string, size_t> by_name;
  while (cur->next()) {
    const auto& v = cur->row();
    const std::string& rel_name = v[size_t(name)].text;
    auto [it, added] = by_name.emplace(FoldAccessName(rel_name), out.size());
    if (added) {
      StoredRelationship s;
      s.rel.name = rel_name;
      s.rel.table = v[size_t(obj)].text;
      s.rel.referenced_table = v[size_t(robj)].text;
      s.rel.flags = uint32_t(v[size_t(grbit)].integer);
      const int64_t n = v[size_t(ccol)].integer;
      if (n < 1 || n > 10) {
        s.damage = "column count " + std::to_string(n);
      } else {
        s.rel.columns.resize(size_t(n));
        s.rel.referenced_columns.resize(size_t(n));
        s.seen.resize(size_t(n), false);
      }
      out.push_back(std::move(s));
    }
    StoredRelationship& s = out[it->second];
    if (!s.damage.empty()) continue;
    const int64_t i = v[size_t(icol)].integer;
    if (v[size_t(ccol)].integer != int64_t(s.rel.columns.size()) || uint32_t(v[size_t(grbit)].integer) != s.rel.flags ||
        !SameAccessName(v[size_t(obj)].text, s.rel.table) ||
        !SameAccessName(v[size_t(robj)].text, s.rel.referenced_table)) {
      s.damage = "its rows disagree";
    } else if (i < 0 || i >= int64_t(s.seen.size()) || s.seen[size_t(i)]) {
      s.damage = "column position " + std::to_string(i);
    } else {
      s.seen[size_t(i)] = true;
      s.rel.columns[size_t(i)] = v[size_t(col)].text;
      s.rel.referenced_columns[size_t(i)] = v[size_t(rcol)].text;
    }
  }
  for (auto& s : out)
    for (bool b : s.seen)
      if (!b && s.damage.empty()) s.damage = "a column pair is missing";
  return out;
}

std::shared_ptr<const TableDef> LocalTable(Database& db, const std::string& name) {
  for (const CatalogEntry& e : db.catalog())
    if (e.isTable() && SameAccessName(e.name, name)) return db.tableAtPage(e.tdefPage(), e.name);
  return nullptr;
}

const LogicalIndexDef* ForeignKeyIndex(const TableDef& t, uint32_t other_page, const std::vector<uint16_t>& columns) {
  for (const LogicalIndexDef& l : t.logical_indexes) {
    if (l.type != 2 || l.rel_table_page != other_page || l.real_index >= t.real_indexes.size()) continue;
    const RealIndexDef& r = t.real_indexes[l.real_index];
    if (r.columns.size() != columns.size()) continue;
    bool same = true;
    for (size_t i = 0; i < columns.size(); ++i) same &= r.columns[i].column_number == columns[i];
    if (same) return &l;
  }
  return nullptr;
}

void CheckOne(Database& db, const StoredRelationship& s, std::vector<std::string>& problems) {
  const Relationship& rel = s.rel;
  const std::string where = "relationship '" + rel.name + "': ";
  if (!s.damage.empty()) {
    problems.push_back(where + s.damage);
    return;
  }
  auto from = LocalTable(db, rel.table);
  auto to = LocalTable(db, rel.referenced_table);
  if (!from || !to) {
    problems.push_back(where + "table '" + (from ? rel.referenced_table : rel.table) + "' does not exist");
    return;
  }
  std::vector<uint16_t> from_cols, to_cols;
  std::vector<size_t> from_pos, to_pos;
  for (size_t i = 0; i < rel.columns.size(); ++i) {
    const ColumnDef* a = from->findColumn(rel.columns[i]);
    const ColumnDef* b = to->findColumn(rel.referenced_columns[i]);
    if (!a || !b) {
      problems.push_back(where + "field '" + (a ? rel.referenced_columns[i] : rel.columns[i]) + "' does not exist");
      return;
    }
    from_cols.push_back(a->number);
    to_cols.push_back(b->number);
    from_pos.push_back(size_t(a - from->columns.data()));
    to_pos.push_back(size_t(b - to->columns.data()));
  }
  if (!rel.enforced()) return;

  const RealIndexDef* unique = nullptr;
  for (const RealIndexDef& r : to->real_indexes) {
    if (r.columns.size() != to_cols.size() || !IsUniqueIndex(*to, r)) continue;
    bool same = true;
    for (size_t i = 0; i < to_cols.size(); ++i) same &= r.columns[i].column_number == to_cols[i];
    if (same) unique = &r;
  }
  if (!unique) {
    problems.push_back(where + "no unique index on the referenced fields of '" + to->name + "'");
    return;
  }
  const LogicalIndexDef* mine = ForeignKeyIndex(*from, to->tdef_page, from_cols);
  const LogicalIndexDef* theirs = ForeignKeyIndex(*to, from->tdef_page, to_cols);
  if (!mine || !theirs) {
    problems.push_back(where + "the foreign-key index of '" + (mine ? to->name : from->name) + "' is missing");
    return;
  }
  if (mine->rel_index != int32_t(theirs->number) || theirs->rel_index != int32_t(mine->number))
    problems.push_back(where + "its foreign-key indexes do not name each other");

  IndexKeyRecipe recipe = MakeIndexKeyRecipe(db.format(), *to, *unique);
  if (!recipe.unsupported.empty()) return;
  std::set<std::vector<uint8_t>> keys;
  auto cur = db.scan(to, false);
  while (cur->next()) keys.insert(MakeIndexKey(recipe, cur->row()));
  std::vector<Value> probe(to->columns.size());
  auto rows = db.scan(from, false);
  size_t missing = 0;
  while (rows->next()) {
    bool filled = true;
    for (size_t i = 0; i < from_pos.size() && filled; ++i) {
      filled = !rows->row()[from_pos[i]].isNull();
      if (filled) probe[to_pos[i]] = rows->row()[from_pos[i]];
    }
    if (filled && !keys.count(MakeIndexKey(recipe, probe))) ++missing;
  }
  if (missing)
    problems.push_back(where + std::to_string(missing) + " row(s) of '" + from->name + "' have no related row in '" +
                       to->name + "'");
}

}  // namespace

std::vector<Relationship> ReadRelationships(Database& db) {
  std::vector<Relationship> out;
  for (auto& s : ReadStored(db))
    if (s.damage.empty()) out.push_back(std::move(s.rel));
  return out;
}

RelationshipCheckResult CheckRelationships(Database& db) {
  RelationshipCheckResult result;
  for (const StoredRelationship& s : ReadStored(db)) {
    ++result.relationships_checked;
    try {
      CheckOne(db, s, result.problems);
    } catch (const std::exception& e) {
      result.problems.push_back("relationship '" + s.rel.name + "': " + e.what());
    }
  }
  // A foreign-key index whose counterpart is gone.
  for (const CatalogEntry& e : db.catalog()) {
    if (!e.isTable()) continue;
    std::shared_ptr<const TableDef> t;
    try {
      t = db.tableAtPage(e.tdefPage(), e.name);
    } catch (const std::exception&) {
      continue;  // the row and storage checks report an unreadable table
    }
    for (const LogicalIndexDef& l : t->logical_indexes) {
      if (l.type != 2 || l.rel_index < 0) continue;
      std::shared_ptr<const TableDef> other;
      for (const CatalogEntry& o : db.catalog())
        if (o.isTable() && o.tdefPage() == l.rel_table_page) other = db.tableAtPage(o.tdefPage(), o.name);
      bool found = false;
      if (other)
        for (const LogicalIndexDef& m : other->logical_indexes)
          found |= m.number == uint32_t(l.rel_index) && m.type == 2 && m.rel_table_page == t->tdef_page;
      if (!found)
        result.problems.push_back("table '" + t->name + "': foreign-key index '" + l.name +
                                  "' points at no index of the related table");
    }
  }
  return result;
}

}  // namespace accessdb
