// SQL Server table schema (see odbc_table_schema.h).
//
// The sys views rather than the ODBC catalog calls: SQLStatistics tells
// neither an index's filter nor its included columns, and SQLColumns no
// identity seed. sql_variant columns (the identity values) are cast, as
// drivers read them differently.
#include "platform/odbc/odbc_table_schema.h"

#include <map>

namespace ferrolink::data {
namespace {

std::string Literal(const std::string& text) {
  std::string out = "N'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string Bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

std::string Text(const Recordset& rs, int i) {
  const Value& v = rs.field(i).value;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

std::optional<int64_t> Integer(const Recordset& rs, int i) {
  const Value& v = rs.field(i).value;
  if (const auto* n = std::get_if<int64_t>(&v)) return *n;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<Decimal>(&v)) return int64_t(d->unscaled);  // scale 0 for casts to bigint
  return std::nullopt;
}

bool Flag(const Recordset& rs, int i) { return Integer(rs, i).value_or(0) != 0; }

ReferenceAction Action(std::optional<int64_t> code) {
  switch (code.value_or(0)) {
    case 1: return ReferenceAction::Cascade;
    case 2: return ReferenceAction::SetNull;
    case 3: return ReferenceAction::SetDefault;
    default: return ReferenceAction::NoAction;
  }
}

template <typename Row>
void ForEachRow(Connection& c, const std::string& sql, Row row) {
  auto rs = c.openRecordset(sql, kCursorForwardOnly, kLockReadOnly);
  for (; !rs->eof(); rs->moveNext()) row(*rs);
  rs->close();
}

}  // namespace

TableSchema ReadSqlServerTableSchema(Connection& c, const std::string& table) {
  TableSchema out;
  out.table = table;
  const std::string id = "OBJECT_ID(" + Literal(Bracketed(table)) + ", N'U')";

  ForEachRow(c,
             "SELECT c.name, c.is_nullable, c.is_identity, CAST(ic.seed_value AS bigint), "
             "CAST(ic.increment_value AS bigint), CAST(ic.last_value AS bigint), dc.definition "
             "FROM sys.columns c LEFT JOIN sys.identity_columns ic ON ic.object_id = c.object_id AND "
             "ic.column_id = c.column_id LEFT JOIN sys.default_constraints dc ON dc.object_id = c.default_object_id "
             "WHERE c.object_id = " + id + " ORDER BY c.column_id",
             [&](const Recordset& rs) {
               ColumnSchema column;
               column.name = Text(rs, 0);
               column.required = !Flag(rs, 1);
               if (Flag(rs, 2)) {
                 IdentitySchema identity;
                 identity.seed = Integer(rs, 3).value_or(1);
                 identity.increment = Integer(rs, 4).value_or(1);
                 // No last value: no row has been inserted yet.
                 const std::optional<int64_t> last = Integer(rs, 5);
                 identity.next = last ? *last + identity.increment : identity.seed;
                 column.identity = identity;
               }
               column.default_text = Text(rs, 6);
               out.columns.push_back(std::move(column));
             });
  if (out.columns.empty()) throw DataError("Invalid object name '" + table + "'.", 208, "42S02");

  std::map<int64_t, size_t> index_at;  // index_id -> position in out.indexes (-1 for the key)
  ForEachRow(c,
             "SELECT i.index_id, i.name, i.is_primary_key, i.is_unique, i.filter_definition, c.name, "
             "ic.is_descending_key, ic.is_included_column FROM sys.indexes i JOIN sys.index_columns ic ON "
             "ic.object_id = i.object_id AND ic.index_id = i.index_id JOIN sys.columns c ON c.object_id = "
             "ic.object_id AND c.column_id = ic.column_id WHERE i.object_id = " + id +
                 " ORDER BY i.index_id, ic.is_included_column, ic.key_ordinal, ic.index_column_id",
             [&](const Recordset& rs) {
               const KeyColumn key{Text(rs, 5), Flag(rs, 6)};
               if (Flag(rs, 2)) {
                 out.primary_key_name = Text(rs, 1);
                 out.primary_key.push_back(key);
                 return;
               }
               const int64_t index_id = Integer(rs, 0).value_or(0);
               auto [it, added] = index_at.try_emplace(index_id, out.indexes.size());
               if (added) {
                 IndexSchema index;
                 index.name = Text(rs, 1);
                 index.unique = Flag(rs, 3);
                 index.filter = Text(rs, 4);
                 out.indexes.push_back(std::move(index));
               }
               IndexSchema& index = out.indexes[it->second];
               if (Flag(rs, 7)) index.included.push_back(key.name);
               else index.columns.push_back(key);
             });

  // The keys this table holds, then those of other tables that refer to it.
  const std::string keys =
      "SELECT f.name, OBJECT_NAME(f.referenced_object_id), f.update_referential_action, "
      "f.delete_referential_action, f.is_disabled, pc.name, rc.name, OBJECT_NAME(f.parent_object_id) FROM "
      "sys.foreign_keys f JOIN sys.foreign_key_columns fc ON fc.constraint_object_id = f.object_id JOIN sys.columns pc "
      "ON pc.object_id = fc.parent_object_id AND pc.column_id = fc.parent_column_id JOIN sys.columns rc ON "
      "rc.object_id = fc.referenced_object_id AND rc.column_id = fc.referenced_column_id WHERE ";
  const std::string wheres[] = {
      "f.parent_object_id = " + id,
      "f.referenced_object_id = " + id + " AND f.parent_object_id <> f.referenced_object_id"};
  for (const std::string& where : wheres) {
    std::vector<ReferencingKey> found;
    std::map<std::string, size_t> at;  // constraint name -> position in `found`
    ForEachRow(c, keys + where + " ORDER BY f.name, fc.constraint_column_id", [&](const Recordset& rs) {
      auto [it, added] = at.try_emplace(Text(rs, 0), found.size());
      if (added) {
        ForeignKeySchema fk;
        fk.name = Text(rs, 0);
        fk.referenced_table = Text(rs, 1);
        fk.on_update = Action(Integer(rs, 2));
        fk.on_delete = Action(Integer(rs, 3));
        fk.enforced = !Flag(rs, 4);
        found.push_back({Text(rs, 7), std::move(fk)});
      }
      ForeignKeySchema& fk = found[it->second].key;
      fk.columns.push_back(Text(rs, 5));
      fk.referenced_columns.push_back(Text(rs, 6));
    });
    if (&where == &wheres[0]) {
      for (ReferencingKey& k : found) out.foreign_keys.push_back(std::move(k.key));
    } else {
      out.referenced_by = std::move(found);
    }
  }
  return out;
}

}  // namespace ferrolink::data
