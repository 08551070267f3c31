// ferrolink-access schema FILE [TABLE].
//   With a table: one line per column — name, Access type, size, ADO type
//   code, and "DEFAULT <text>" for a column that has a default —
//   tab-separated.
//   Without: the whole schema as Access SQL that our engine runs again —
//   CREATE TABLE with NOT NULL and the primary key, CREATE INDEX for the
//   other indexes, ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY for the
//   relationships — so two files can be compared by their schema.
#include <cstdio>
#include <string>

#include "accessdb/column_types.h"
#include "accessdb/database.h"
#include "accessdb/index/relationship_check.h"
#include "accessdb/table/column_properties.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

std::string Bracket(const std::string& name) { return "[" + name + "]"; }

// The Access SQL type word of a column ("" when Access SQL has none).
std::string TypeWord(const ColumnDef& c, bool jet3) {
  switch (c.type) {
    case ColumnType::Boolean: return "YESNO";
    case ColumnType::Byte: return "BYTE";
    case ColumnType::Integer: return "SHORT";
    case ColumnType::Long: return (c.flags & column_flag::kAutoLong) ? "COUNTER" : "LONG";
    case ColumnType::Currency: return "CURRENCY";
    case ColumnType::Single: return "SINGLE";
    case ColumnType::Double: return "DOUBLE";
    case ColumnType::DateTime: return "DATETIME";
    case ColumnType::Binary: return "BINARY(" + std::to_string(c.length) + ")";
    case ColumnType::Text: return "TEXT(" + std::to_string(c.sizeInUnits(jet3)) + ")";
    case ColumnType::Ole: return "LONGBINARY";
    case ColumnType::Memo: return "MEMO";
    case ColumnType::Guid: return "GUID";
    case ColumnType::Numeric:
      return "DECIMAL(" + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
    case ColumnType::BigInt: return "BIGINT";
    default: return "";
  }
}

std::string ColumnName(const TableDef& t, uint16_t number) {
  for (const ColumnDef& c : t.columns)
    if (c.number == number) return c.name;
  return "#" + std::to_string(number);
}

std::string IndexColumns(const TableDef& t, const RealIndexDef& r, bool with_order) {
  std::string out;
  for (const IndexColumn& c : r.columns) {
    if (!out.empty()) out += ", ";
    out += Bracket(ColumnName(t, c.column_number));
    if (with_order && !c.ascending) out += " DESC";
  }
  return out;
}

void PrintTable(const TableDef& t, bool jet3) {
  std::printf("CREATE TABLE %s (", Bracket(t.name).c_str());
  bool first = true;
  for (const ColumnDef& c : t.columns) {
    std::string type = TypeWord(c, jet3);
    std::printf("%s\n  %s %s", first ? "" : ",", Bracket(c.name).c_str(),
                type.empty() ? ("/* " + AccessTypeName(c) + " */ LONGBINARY").c_str() : type.c_str());
    if (!c.isNullable() && c.type != ColumnType::Boolean && !c.isAutoNumber()) std::printf(" NOT NULL");
    first = false;
  }
  for (const LogicalIndexDef& l : t.logical_indexes)
    if (l.type == 1 && l.real_index < t.real_indexes.size())
      std::printf(",\n  CONSTRAINT %s PRIMARY KEY (%s)", Bracket(l.name).c_str(),
                  IndexColumns(t, t.real_indexes[l.real_index], true).c_str());
  std::printf("\n);\n");
  for (const LogicalIndexDef& l : t.logical_indexes) {
    if (l.type != 0 || l.real_index >= t.real_indexes.size()) continue;
    const RealIndexDef& r = t.real_indexes[l.real_index];
    std::string with;
    if (r.flags & index_flag::kRequired) with += " DISALLOW NULL";
    if (r.flags & index_flag::kIgnoreNulls) with += " IGNORE NULL";
    std::printf("CREATE %sINDEX %s ON %s (%s)%s%s;\n", (r.flags & index_flag::kUnique) ? "UNIQUE " : "",
                Bracket(l.name).c_str(), Bracket(t.name).c_str(), IndexColumns(t, r, true).c_str(),
                with.empty() ? "" : " WITH", with.c_str());
  }
}

std::string List(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + Bracket(n);
  return out;
}

int PrintSchema(Database& db) {
  const bool jet3 = db.version() == JetVersion::Jet3;
  for (const CatalogEntry& e : db.catalog()) {
    if (!e.isTable() || e.isSystem()) continue;
    PrintTable(*db.tableAtPage(e.tdefPage(), e.name), jet3);
    std::printf("\n");
  }
  for (const Relationship& r : ReadRelationships(db)) {
    const CatalogEntry* from = db.findObject(r.table);
    const CatalogEntry* to = db.findObject(r.referenced_table);
    if (!from || !to || from->isSystem() || to->isSystem()) continue;
    std::printf("ALTER TABLE %s ADD CONSTRAINT %s FOREIGN KEY (%s) REFERENCES %s (%s)%s%s;%s\n",
                Bracket(r.table).c_str(), Bracket(r.name).c_str(), List(r.columns).c_str(),
                Bracket(r.referenced_table).c_str(), List(r.referenced_columns).c_str(),
                r.cascadeUpdates() ? " ON UPDATE CASCADE" : "", r.cascadeDeletes() ? " ON DELETE CASCADE" : "",
                r.enforced() ? "" : " -- integrity not enforced");
  }
  return 0;
}

int RunSchema(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1 && args.size() != 2) return Fail("usage: schema FILE [TABLE]");
  auto db = Database::open(args[0], {options.password});
  if (args.size() == 1) return PrintSchema(*db);
  auto table = db->table(args[1]);
  const std::vector<std::string> defaults = ReadColumnDefaults(*db, *table);
  for (size_t i = 0; i < table->columns.size(); ++i) {
    const ColumnDef& c = table->columns[i];
    std::printf("%s\t%s\t%u\t%d", c.name.c_str(), AccessTypeName(c).c_str(), ColumnSize(c, db->version()),
                int(AdoTypeOf(c)));
    if (!defaults[i].empty()) std::printf("\tDEFAULT %s", defaults[i].c_str());
    std::printf("\n");
  }
  return 0;
}

const CommandRegistration kSchema({"schema", "schema FILE [TABLE]",
                                   "without TABLE: tables, keys, indexes and relationships as Access SQL; "
                                   "with TABLE: its columns (name, type, size, ADO type code, default)",
                                   RunSchema});

}  // namespace
}  // namespace accessdb::tool
