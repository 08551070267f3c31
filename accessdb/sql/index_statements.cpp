// Layer: SQL. The key, index and relationship statements: CREATE INDEX,
// DROP INDEX, ALTER TABLE ... ADD / DROP CONSTRAINT, and the constraints of
// CREATE TABLE (see index_statements.h). Each runs as one Pager statement
// through the write layer's index creator and relationship writer.
#include "accessdb/sql/index_statements.h"

#include <set>

#include "accessdb/error.h"
#include "accessdb/executor.h"
#include "accessdb/name_compare.h"
#include "accessdb/sql/executor_statement.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/relationship_writer.h"

namespace accessdb::sql {
namespace {

constexpr const char* kPrimaryKeyName = "PrimaryKey";

// Names an unnamed constraint's index: the base, or base1, base2 ... when
// another index of the statement has it.
class IndexNames {
 public:
  std::string take(const std::string& wanted, const std::string& base) {
    if (!wanted.empty()) {
      CheckObjectName(wanted);
      used_.insert(FoldAccessName(wanted));
      return wanted;
    }
    std::string name = base;
    for (int n = 1; used_.count(FoldAccessName(name)); ++n) name = base + std::to_string(n);
    used_.insert(FoldAccessName(name));
    return name;
  }

 private:
  std::set<std::string> used_;
};

write::NewIndex FromKey(const KeyConstraint& key, IndexNames& names) {
  write::NewIndex x;
  if (key.columns.empty()) throw AccessError("Syntax error in CONSTRAINT clause.", -3289);
  x.name = names.take(key.name, key.primary_key ? kPrimaryKeyName : key.columns.front().name);
  x.primary_key = key.primary_key;
  x.unique = true;
  for (const IndexColumnSpec& c : key.columns) x.columns.push_back({c.name, c.ascending});
  return x;
}

// The table's catalog row, refusing a system table or a query.
uint32_t TablePage(write::CatalogWriter& catalog, Database& db, const std::string& table, std::string* stored_name) {
  auto row = catalog.findObject(table);
  if (!row || catalog.typeOf(*row) != object_type::kTable) throw AccessError(db.missingObjectMessage(table), -1305);
  const int flags_col = write::ColumnIndex(*catalog.objects(), "Flags");
  const uint32_t flags = flags_col >= 0 ? uint32_t(row->values[size_t(flags_col)].integer) : 0;
  if (flags & (object_flag::kSystem | object_flag::kAccessSystem))
    throw AccessError("Operation is not supported for this type of object.", -3251);
  *stored_name = catalog.nameOf(*row);
  return uint32_t(catalog.idOf(*row)) & 0x00FFFFFFu;
}

}  // namespace

std::vector<write::NewIndex> KeyIndexesOf(const CreateTable& create) {
  std::vector<write::NewIndex> out;
  IndexNames names;
  // Explicit names first, so that a generated one steps around them.
  for (const ColumnSpec& c : create.columns)
    if ((c.primary_key || c.unique) && !c.constraint_name.empty()) names.take(c.constraint_name, "");
  for (const KeyConstraint& k : create.keys)
    if (!k.name.empty()) names.take(k.name, "");
  IndexNames unnamed = names;
  for (const ColumnSpec& c : create.columns) {
    if (!c.primary_key && !c.unique) continue;
    KeyConstraint key;
    key.primary_key = c.primary_key;
    key.columns.push_back({c.name, true});
    write::NewIndex x = FromKey(key, unnamed);
    if (!c.constraint_name.empty()) x.name = c.constraint_name;
    out.push_back(x);
  }
  for (const KeyConstraint& k : create.keys) {
    KeyConstraint key = k;
    key.name.clear();
    write::NewIndex x = FromKey(key, unnamed);
    if (!k.name.empty()) x.name = k.name;
    out.push_back(x);
  }
  int primary_keys = 0;
  for (const auto& x : out) primary_keys += x.primary_key ? 1 : 0;
  if (primary_keys > 1) throw AccessError("Primary key already exists.", -3283);
  return out;
}

ExecuteResult Executor::run(const CreateIndex& create) {
  CheckObjectName(create.name);
  write::NewIndex x;
  x.name = create.name;
  x.primary_key = create.primary;
  x.unique = create.unique;
  x.disallow_null = create.disallow_null;
  x.ignore_nulls = create.ignore_null;
  for (const IndexColumnSpec& c : create.columns) x.columns.push_back({c.name, c.ascending});
  Statement st(db_);
  std::string table;
  const uint32_t page = TablePage(st.catalog(), db_, create.table, &table);
  write::AddIndexes(st.alloc, page, table, {x});
  st.finish();
  return schemaChanged();
}

ExecuteResult Executor::run(const DropIndex& drop) {
  Statement st(db_);
  std::string table;
  const uint32_t page = TablePage(st.catalog(), db_, drop.table, &table);
  write::DropIndex(st.alloc, page, table, drop.name);
  st.finish();
  return schemaChanged();
}

ExecuteResult Executor::run(const AlterTableConstraint& alter) {
  Statement st(db_);
  std::string table;
  const uint32_t page = TablePage(st.catalog(), db_, alter.table, &table);
  if (!alter.drop.empty()) {
    auto& catalog = st.catalog();
    if (catalog.findRelationship(alter.drop)) {
      write::RemoveRelationship(st.alloc, catalog, st.indexes, alter.drop, table);
    } else {
      auto def = ReadTableDef(st.pager, db_.format(), page, table);
      bool found = false;
      for (const LogicalIndexDef& l : def->logical_indexes) found |= SameAccessName(l.name, alter.drop);
      if (!found) throw AccessError("Can't find table or constraint.", -3371);
      write::DropIndex(st.alloc, page, table, alter.drop);
    }
  } else if (alter.key) {
    IndexNames names;
    write::AddIndexes(st.alloc, page, table, {FromKey(*alter.key, names)});
  } else if (alter.foreign_key) {
    addForeignKey(st, table, *alter.foreign_key);
  }
  st.finish();
  return schemaChanged();
}

void Executor::addForeignKey(Statement& st, const std::string& table, const ForeignKeyConstraint& fk) {
  std::string from_name, to_name;
  const uint32_t from_page = TablePage(st.catalog(), db_, table, &from_name);
  const uint32_t to_page = TablePage(st.catalog(), db_, fk.referenced_table, &to_name);
  write::NewRelationship rel;
  rel.name = fk.name.empty() ? to_name + from_name : fk.name;
  CheckObjectName(rel.name);
  rel.table = from_name;
  rel.columns = fk.columns;
  rel.referenced_table = to_name;
  rel.referenced_columns = fk.referenced_columns;
  if (rel.referenced_columns.empty()) {
    // REFERENCES t without columns: t's primary key.
    auto to = ReadTableDef(st.pager, db_.format(), to_page, to_name);
    for (const LogicalIndexDef& l : to->logical_indexes) {
      if (l.type != 1 || l.real_index >= to->real_indexes.size()) continue;
      for (const IndexColumn& c : to->real_indexes[l.real_index].columns)
        for (const ColumnDef& col : to->columns)
          if (col.number == c.column_number) rel.referenced_columns.push_back(col.name);
    }
    if (rel.referenced_columns.empty())
      throw AccessError("No unique index found for the referenced field of the primary table.", -3173);
  }
  rel.cascade_updates = fk.cascade_updates;
  rel.cascade_deletes = fk.cascade_deletes;
  write::AddRelationship(st.alloc, st.catalog(), st.indexes, rel, from_page, to_page);
}

}  // namespace accessdb::sql
