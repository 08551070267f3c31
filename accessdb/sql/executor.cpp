// Layer: SQL. The statement executor (see executor.h).
#include "accessdb/executor.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <variant>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/name_compare.h"
#include "accessdb/page/usage_map.h"
#include "accessdb/sql/executor_statement.h"
#include "accessdb/sql/index_statements.h"
#include "accessdb/sql/column_default.h"
#include "accessdb/sql/literal_convert.h"
#include "accessdb/sql/parser.h"
#include "accessdb/sql/type_words.h"
#include "accessdb/sql/view_definition.h"
#include "accessdb/table/column_properties.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/catalog_writer.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/property_writer.h"
#include "accessdb/write/query_writer.h"
#include "accessdb/write/relationship_writer.h"
#include "accessdb/write/table_creator.h"
#include "accessdb/write/table_dropper.h"
#include "accessdb/write/table_writer.h"
#include "accessdb/write/code_page_text.h"

namespace accessdb::sql {
namespace {

// Access stores a calculated column's value computed from its expression,
// wrapped; a row written here would carry neither, so such tables take no
// rows from this engine.
void RefuseCalculatedColumns(const TableDef& def) {
  for (const ColumnDef& c : def.columns)
    if (c.isCalculated()) throw AccessError("Operation is not supported for this type of object.", -3251);
}

[[noreturn]] void AlreadyExists(const std::string& name) {
  throw AccessError("Table '" + name + "' already exists.", -1303);
}

// The LvProp block holding the columns' DEFAULTs. A default must suit its
// column's type now, not at the first INSERT that needs it.
std::vector<uint8_t> DefaultsOf(const CreateTable& create, const std::vector<write::NewColumn>& columns,
                                const FormatInfo& format) {
  std::vector<std::pair<std::string, std::string>> defaults;
  for (size_t i = 0; i < create.columns.size(); ++i) {
    const ColumnSpec& declared = create.columns[i];
    if (declared.default_text.empty()) continue;
    ColumnDef probe;
    probe.name = declared.name;
    probe.type = columns[i].type;
    probe.length = columns[i].length;
    probe.precision = columns[i].precision;
    probe.scale = columns[i].scale;
    probe.flags = column_flag::kNullable;
    if (columns[i].type == ColumnType::Ole || columns[i].type == ColumnType::Binary ||
        columns[i].type == ColumnType::Complex || columns[i].autonumber)
      throw AccessError("Syntax error in field definition.", -3292);
    Value value;
    if (declared.default_value) {
      ConvertLiteral(*declared.default_value, probe, format.isJet3(), value);
    } else if (probe.type != ColumnType::DateTime) {
      throw AccessError("Data type mismatch in criteria expression.", -3464);
    }
    defaults.push_back({declared.name, declared.default_text});
  }
  return write::ColumnDefaultsBlock(format, defaults);
}

}  // namespace

void CheckObjectName(const std::string& name) {
  bool bad = name.empty() || name.size() > 64 * 4 || Utf16Length(name) > 64 || name[0] == ' ';
  for (unsigned char c : name)
    if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']') bad = true;
  if (bad)
    throw AccessError("'" + name + "' is not a valid name. Make sure that it does not include invalid "
                      "characters or punctuation and that it is not too long.", -1055);
}

Executor::Executor(Database& db) : db_(db) {}
Executor::~Executor() = default;

void Executor::forget() {
  tables_.clear();
  defaults_.clear();
}

std::shared_ptr<const TableDef> Executor::tableDef(const std::string& name) {
  auto it = tables_.find(FoldAccessName(name));
  if (it != tables_.end()) return it->second;
  // Read the catalog as it stands in the file (the Database's copy may be
  // older than this Executor's changes).
  Pager& pager = db_.pager();
  write::PageAllocator alloc(pager, db_.format());
  auto objects = ReadTableDef(pager, db_.format(), 2, "MSysObjects");
  CheckCatalogDef(*objects, pager.path());
  const int name_col = write::ColumnIndex(*objects, "Name"), type_col = write::ColumnIndex(*objects, "Type");
  const int id_col = write::ColumnIndex(*objects, "Id");
  std::vector<uint32_t> pages = ReadUsageMap(pager, db_.format(), objects->owned_pages);
  TableScanCursor cur(pager, db_.format(), objects, pages);
  const std::string wanted = FoldAccessName(name);
  while (cur.next()) {
    const auto& v = cur.row();
    if (v[size_t(type_col)].kind != ValueKind::Int || v[size_t(type_col)].integer != object_type::kTable) continue;
    if (FoldAccessName(v[size_t(name_col)].text) != wanted) continue;
    uint32_t page = uint32_t(v[size_t(id_col)].integer) & 0x00FFFFFFu;
    auto read = ReadTableDef(pager, db_.format(), page, v[size_t(name_col)].text);
    // Column defaults live in the table's properties.
    ObjectProperties props;
    const int props_col = write::ColumnIndex(*objects, "LvProp");
    if (props_col >= 0 && v[size_t(props_col)].kind == ValueKind::Bytes) {
      const auto& bytes = v[size_t(props_col)].bytes;
      ParseObjectProperties(bytes.data(), bytes.size(), db_.format(), &props);
    }
    defaults_[wanted] = ColumnDefaultValues(*read, props, db_.format());
    auto def = std::shared_ptr<const TableDef>(std::move(read));
    tables_[wanted] = def;
    return def;
  }
  return nullptr;
}

bool Executor::tableExists(const std::string& name) { return tableDef(name) != nullptr; }

ExecuteResult Executor::execute(const std::string& text) {
  return std::visit([this](const auto& statement) { return run(statement); }, Parse(text));
}

ExecuteResult Executor::schemaChanged() {
  forget();
  db_.refreshCatalog();
  ExecuteResult result;
  result.schema_changed = true;
  return result;
}

ExecuteResult Executor::run(const SelectAll& select) {
  auto def = tableDef(select.source);
  if (!def) throw AccessError(db_.missingObjectMessage(select.source), -1305);
  ExecuteResult result;
  result.returns_rows = true;
  result.table = def;
  result.top = select.top;
  return result;
}

ExecuteResult Executor::run(const Insert& insert) {
  auto def = tableDef(insert.table);
  if (!def) throw AccessError("Could not find output table '" + insert.table + "'.", -1305);
  RefuseCalculatedColumns(*def);
  std::vector<int> target(def->columns.size(), -1);
  if (insert.columns.empty()) {
    if (insert.values.size() != def->columns.size())
      throw AccessError("Number of query values and destination fields are not the same.", -3520);
    for (size_t i = 0; i < target.size(); ++i) target[i] = int(i);
  } else {
    if (insert.values.size() != insert.columns.size())
      throw AccessError("Number of query values and destination fields are not the same.", -3520);
    for (size_t k = 0; k < insert.columns.size(); ++k) {
      const ColumnDef* c = def->findColumn(insert.columns[k]);
      if (!c)
        throw AccessError("The INSERT INTO statement contains the following unknown field name: '" +
                              insert.columns[k] +
                              "'. Make sure you have typed the name correctly, and try the operation again.",
                          -3127);
      target[size_t(c - def->columns.data())] = int(k);
    }
  }
  const std::vector<std::string> defaults = defaults_[FoldAccessName(def->name)];
  std::vector<std::vector<Value>> rows(1);
  rows[0].resize(def->columns.size());
  for (size_t i = 0; i < def->columns.size(); ++i) {
    if (target[i] < 0) {
      if (i < defaults.size() && EvaluateDefault(def->columns[i], defaults[i], db_.format().isJet3(), rows[0][i]))
        continue;
      if (def->columns[i].type == ColumnType::Boolean) rows[0][i].setBool(false);
      continue;
    }
    ConvertLiteral(insert.values[size_t(target[i])], def->columns[i], db_.format().isJet3(), rows[0][i]);
  }
  appendRows(def->name, rows);
  ExecuteResult result;
  result.records_affected = 1;
  return result;
}

ExecuteResult Executor::run(const CreateTable& create) {
  CheckObjectName(create.table);
  std::vector<write::NewColumn> columns;
  std::set<std::string> seen;
  for (const ColumnSpec& column_def : create.columns) {
    CheckObjectName(column_def.name);
    if (!seen.insert(FoldAccessName(column_def.name)).second)
      throw AccessError("Field '" + column_def.name + "' already exists in table '" + create.table + "'.", -1510);
    columns.push_back(ResolveColumn(column_def, db_.format()));
  }
  const std::vector<write::NewIndex> keys = KeyIndexesOf(create);
  const std::vector<uint8_t> properties = DefaultsOf(create, columns, db_.format());
  Statement st(db_);
  auto& catalog = st.catalog();
  if (catalog.findObject(create.table)) AlreadyExists(create.table);
  write::TextCollation collation{catalog.textSortOrder(), catalog.textSortVersion()};
  uint32_t tdef = write::WriteTableDefinition(st.alloc, columns, collation);
  catalog.addTable(create.table, tdef, properties);
  if (!keys.empty()) write::AddIndexes(st.alloc, tdef, create.table, keys);
  for (const ColumnSpec& column : create.columns)
    for (const ForeignKeyConstraint& fk : column.references) addForeignKey(st, create.table, fk);
  for (const ForeignKeyConstraint& fk : create.foreign_keys) addForeignKey(st, create.table, fk);
  st.finish();
  return schemaChanged();
}

// Drops the table or query called `name` inside statement `st`: a table's
// storage goes with it, unless a relationship still uses the table or it
// is a system table.
void Executor::dropObject(Statement& st, const std::string& name) {
  const FormatInfo& format = db_.format();
  auto& catalog = st.catalog();
  auto row = catalog.findObject(name);
  if (!row) throw AccessError("Table '" + name + "' does not exist.", -1305);
  const int flags_col = write::ColumnIndex(*catalog.objects(), "Flags");
  uint32_t flags = flags_col >= 0 ? uint32_t(row->values[size_t(flags_col)].integer) : 0;
  if (flags & (object_flag::kSystem | object_flag::kAccessSystem))
    throw AccessError("Could not delete from specified tables.", -3086);
  if (catalog.typeOf(*row) == object_type::kTable) {
    // Access keeps a table that a relationship uses.
    if (auto rels = catalog.systemTable("MSysRelationships")) {
      const int from = write::ColumnIndex(*rels, "szObject"), to = write::ColumnIndex(*rels, "szReferencedObject");
      const std::string wanted = catalog.nameOf(*row);
      auto used = write::FindRows(st.alloc, rels, [&](const TableDef&, const std::vector<Value>& v) {
        return (from >= 0 && SameAccessName(v[size_t(from)].text, wanted)) ||
               (to >= 0 && SameAccessName(v[size_t(to)].text, wanted));
      });
      if (!used.empty())
        throw AccessError("Cannot delete this index or table. It is either the current index or it is used in a "
                          "relationship.", -3303);
    }
    uint32_t page = uint32_t(catalog.idOf(*row)) & 0x00FFFFFFu;
    auto def = ReadTableDef(st.pager, format, page, catalog.nameOf(*row));
    // Freeing a definition page another table shares would destroy that table.
    CheckTableDefChainIsItsOwn(db_, page);
    write::FreeTableStorage(st.alloc, *def);
  }
  catalog.removeObject(*row);
}

ExecuteResult Executor::run(const DropTable& drop) {
  Statement st(db_);
  dropObject(st, drop.name);
  st.finish();
  return schemaChanged();
}

ExecuteResult Executor::run(const CreateView& view) {
  CheckObjectName(view.name);
  StoredSelect definition = DefineStoredSelect(view.select, view.columns);
  for (const std::string& column : view.columns) CheckObjectName(column);
  Statement st(db_);
  auto& catalog = st.catalog();
  if (catalog.findObject(view.name)) AlreadyExists(view.name);
  auto queries = catalog.systemTable("MSysQueries");
  if (!queries) throw AccessError("The database has no MSysQueries table.");
  const int32_t id = catalog.addQuery(view.name, definition.object_flags);
  write::WriteQueryRows(st.alloc, st.indexes, queries, id, definition.rows);
  st.finish();
  return schemaChanged();
}

ExecuteResult Executor::run(const DropView& drop) {
  Statement st(db_);
  auto& catalog = st.catalog();
  auto row = catalog.findObject(drop.name);
  if (!row) throw AccessError("Query '" + drop.name + "' does not exist.", -1305);
  // A view statement never takes a table with it.
  if (catalog.typeOf(*row) != object_type::kQuery)
    throw AccessError("'" + catalog.nameOf(*row) + "' is a table, not a query; DROP VIEW removes queries only.", -3251);
  catalog.removeObject(*row);
  st.finish();
  return schemaChanged();
}

ExecuteResult Executor::run(const SelectInto& copy) {
  const FormatInfo& format = db_.format();
  CheckObjectName(copy.target);
  auto source = tableDef(copy.source);
  if (!source) throw AccessError(db_.missingObjectMessage(copy.source), -1305);
  std::vector<write::NewColumn> columns;
  for (const ColumnDef& c : source->columns) {
    if (c.type == ColumnType::Complex || c.type == ColumnType::ExtDateTime || c.type == ColumnType::Unknown0D ||
        c.type == ColumnType::Unknown0E || c.type == ColumnType::Unknown11 ||
        uint8_t(c.type) > uint8_t(ColumnType::ExtDateTime) || uint8_t(c.type) == 0)
      throw AccessError("Operation is not supported for this type of object.", -3251);
    write::NewColumn n;
    n.name = c.name;
    n.type = c.type;
    // A calculated column is copied as a plain one of its result type.
    n.length = c.isCalculated() && c.type == ColumnType::Text && c.length >= 23 ? uint16_t(c.length - 23) : c.length;
    n.precision = c.precision;
    n.scale = c.scale;
    n.compressed = c.isCompressedUnicode();
    columns.push_back(n);  // a make-table copy keeps types, not AutoNumber or Required
  }
  ExecuteResult result;
  Statement st(db_);
  auto& catalog = st.catalog();
  if (catalog.findObject(copy.target)) AlreadyExists(copy.target);
  write::TextCollation collation{catalog.textSortOrder(), catalog.textSortVersion()};
  uint32_t tdef = write::WriteTableDefinition(st.alloc, columns, collation);
  catalog.addTable(copy.target, tdef);
  auto target = std::shared_ptr<const TableDef>(ReadTableDef(st.pager, format, tdef, copy.target));
  {
    std::vector<uint32_t> pages;
    if (!source->owned_pages.isNull()) pages = ReadUsageMap(st.pager, format, source->owned_pages);
    TableScanCursor cur(st.pager, format, source, pages);
    write::TableWriter writer(st.alloc, target, &st.indexes);
    std::vector<Value> row;
    while (cur.next()) {
      row = cur.row();
      writer.insert(row);
      ++result.records_affected;
    }
    writer.finish();
  }
  st.finish();
  schemaChanged();
  result.schema_changed = true;
  return result;
}

void Executor::checkRow(const TableDef& def, const std::vector<Value>& row) const {
  if (row.size() != def.columns.size())
    throw AccessError("Number of query values and destination fields are not the same.", -3520);
  const bool jet3 = db_.format().isJet3();
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    if (row[i].isNull() && !c.isNullable() && !c.isAutoNumber() && c.type != ColumnType::Boolean)
      throw AccessError("The field '" + def.name + "." + c.name +
                            "' cannot contain a Null value because the Required property for this field is "
                            "set to True. Enter a value in this field.",
                        -3314);
    if (c.type == ColumnType::Text && row[i].kind == ValueKind::Text &&
        row[i].text.size() > c.sizeInUnits(jet3) &&  // never more units than bytes
        Utf16Length(row[i].text) > c.sizeInUnits(jet3))
      throw AccessError(kFieldTooSmall, -1605);
    // An Access 97 file keeps text in its code page: a character it lacks
    // is refused here, before the row touches a page.
    if (jet3 && (c.type == ColumnType::Text || c.type == ColumnType::Memo) &&
        row[i].kind == ValueKind::Text) {
      std::vector<uint8_t> scratch;
      write::EncodeCodePageValue(row[i].text, c.code_page ? c.code_page : db_.format().code_page, c.name, scratch);
    }
  }
}

void Executor::appendRows(const std::string& table, std::vector<std::vector<Value>>& rows) {
  BulkAppend bulk(*this, table);
  for (auto& row : rows) bulk.add(row);
  bulk.commit();
}

struct Executor::BulkAppend::State {
  State(Database& db, std::shared_ptr<const TableDef> def) : statement(db), writer(statement.alloc, def, &statement.indexes) {}
  Statement statement;
  write::TableWriter writer;
};

Executor::BulkAppend::BulkAppend(Executor& executor, const std::string& table) : executor_(executor) {
  def_ = executor_.tableDef(table);
  if (!def_) throw AccessError("Could not find output table '" + table + "'.", -1305);
  RefuseCalculatedColumns(*def_);
  state_ = std::make_unique<State>(executor_.db_, def_);
}

Executor::BulkAppend::~BulkAppend() {
  if (state_) {
    state_.reset();  // rolls the statement back
    executor_.forget();
  }
}

void Executor::BulkAppend::add(std::vector<Value>& row) {
  if (!state_) throw AccessError("Operation is not supported for this type of object.", -3251);
  // A row refused by the checks is refused alone: the rows added before it
  // stay in the batch.
  executor_.checkRow(*def_, row);
  addChecked(row);
}

void Executor::BulkAppend::check(const std::vector<Value>& row) const { executor_.checkRow(*def_, row); }

void Executor::BulkAppend::addChecked(std::vector<Value>& row) {
  if (!state_) throw AccessError("Operation is not supported for this type of object.", -3251);
  if (row.size() != def_->columns.size())  // the writer reads one value per column
    throw AccessError("Number of query values and destination fields are not the same.", -3520);
  try {
    state_->writer.insert(row);
    ++rows_;
  } catch (...) {
    state_.reset();
    executor_.forget();
    throw;
  }
}

void Executor::BulkAppend::commit() {
  if (!state_) throw AccessError("Operation is not supported for this type of object.", -3251);
  try {
    state_->writer.finish();
    state_->statement.finish();
  } catch (...) {
    state_.reset();
    executor_.forget();
    throw;
  }
  state_.reset();
}

namespace {

// The relationships with referential integrity that use `table` on either
// side, as MSysRelationships keeps them (one row per column pair). One
// without integrity is left out: it keeps the table from being dropped, as
// it does for DROP TABLE.
// Each with its referencing table.
std::vector<std::pair<std::string, ForeignKeyConstraint>> EnforcedRelationshipsOf(write::PageAllocator& alloc,
                                                                                  write::CatalogWriter& catalog,
                                                                                  const std::string& table) {
  auto rels = catalog.systemTable("MSysRelationships");
  if (!rels) return {};
  const int name_c = write::ColumnIndex(*rels, "szRelationship"), grbit_c = write::ColumnIndex(*rels, "grbit"),
            icol_c = write::ColumnIndex(*rels, "icolumn"), obj_c = write::ColumnIndex(*rels, "szObject"),
            col_c = write::ColumnIndex(*rels, "szColumn"), ref_c = write::ColumnIndex(*rels, "szReferencedObject"),
            refcol_c = write::ColumnIndex(*rels, "szReferencedColumn");
  if (std::min({name_c, grbit_c, icol_c, obj_c, col_c, ref_c, refcol_c}) < 0) return {};
  auto rows = write::FindRows(alloc, rels, [&](const TableDef&, const std::vector<Value>& v) {
    return SameAccessName(v[size_t(obj_c)].text, table) || SameAccessName(v[size_t(ref_c)].text, table);
  });
  std::sort(rows.begin(), rows.end(), [&](const write::StoredRow& a, const write::StoredRow& b) {
    return a.values[size_t(icol_c)].integer < b.values[size_t(icol_c)].integer;
  });
  std::vector<std::pair<std::string, ForeignKeyConstraint>> out;
  for (const write::StoredRow& row : rows) {
    const auto& v = row.values;
    const uint32_t grbit = uint32_t(v[size_t(grbit_c)].integer);
    if (grbit & write::relationship_flag::kNoIntegrity) continue;
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& rel) {
      return SameAccessName(rel.second.name, v[size_t(name_c)].text);
    });
    if (same == out.end()) {
      ForeignKeyConstraint fk;
      fk.name = v[size_t(name_c)].text;
      fk.referenced_table = v[size_t(ref_c)].text;
      fk.cascade_updates = grbit & write::relationship_flag::kCascadeUpdates;
      fk.cascade_deletes = grbit & write::relationship_flag::kCascadeDeletes;
      out.emplace_back(v[size_t(obj_c)].text, std::move(fk));
      same = out.end() - 1;
    }
    same->second.columns.push_back(v[size_t(col_c)].text);
    same->second.referenced_columns.push_back(v[size_t(refcol_c)].text);
  }
  return out;
}

}  // namespace

void Executor::replaceTable(const std::string& source, const std::string& target) {
  Statement st(db_);
  auto& catalog = st.catalog();
  auto from = catalog.findObject(source);
  if (!from || catalog.typeOf(*from) != object_type::kTable)
    throw AccessError(db_.missingObjectMessage(source), -1305);
  std::string name = target;
  // The relationships of the table replaced go over to the new one in the
  // same step: taken off before the drop (which they would refuse), made
  // again once the new table has the name. One the new rows break refuses
  // the whole replace with Access's text; the old table stays.
  std::vector<std::pair<std::string, ForeignKeyConstraint>> carried;  // referencing table, relationship
  if (auto to = catalog.findObject(target)) {
    if (catalog.idOf(*to) == catalog.idOf(*from) || catalog.typeOf(*to) != object_type::kTable)
      AlreadyExists(target);
    name = catalog.nameOf(*to);
    carried = EnforcedRelationshipsOf(st.alloc, catalog, name);
    for (const auto& [table, fk] : carried) write::RemoveRelationship(st.alloc, catalog, st.indexes, fk.name, table);
    dropObject(st, name);
    // The source's catalog row is read again: the drop rewrote the catalog.
    from = catalog.findObject(source);
    if (!from) throw AccessError(db_.missingObjectMessage(source), -1305);
  }
  CheckObjectName(name);
  catalog.rename(*from, name);
  for (const auto& [table, fk] : carried) addForeignKey(st, table, fk);
  st.finish();
  schemaChanged();
}

void Executor::rename(const std::string& old_name, const std::string& new_name) {
  CheckObjectName(new_name);
  Statement st(db_);
  auto& catalog = st.catalog();
  auto row = catalog.findObject(old_name);
  if (!row) throw AccessError(db_.missingObjectMessage(old_name), -1305);
  auto other = catalog.findObject(new_name);
  if (other && catalog.idOf(*other) != catalog.idOf(*row)) AlreadyExists(new_name);
  catalog.rename(*row, new_name);
  st.finish();
  schemaChanged();
}

ExecuteResult Execute(Database& db, const std::string& statement) {
  Executor executor(db);
  return executor.execute(statement);
}

}  // namespace accessdb::sql
