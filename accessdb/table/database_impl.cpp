// The read half of Database: opening, the catalog, definitions, scans.
//
// Layer: table (top of the read half). Opens the file through the Pager,
// lets format/ check the header and password, reads MSysObjects (TDEF at
// page 2) for the catalog, and hands out cursors over tables.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/format/header.h"
#include "accessdb/name_compare.h"
#include "accessdb/page/usage_map.h"
#include "accessdb/table/column_properties.h"
#include "accessdb/table/complex_columns.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_check.h"
#include "accessdb/table/table_def_reader.h"

namespace accessdb {

const ColumnDef* TableDef::findColumn(const std::string& wanted) const {
  for (const auto& c : columns)
    if (SameAccessName(c.name, wanted)) return &c;
  return nullptr;
}

namespace {

constexpr uint32_t kCatalogTdefPage = 2;

const Value* Col(const TableDef& t, const std::vector<Value>& row, const char* name) {
  const ColumnDef* c = t.findColumn(name);
  if (!c) return nullptr;
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (&t.columns[i] == c) return &row[i];
  return nullptr;
}

int64_t IntOf(const Value* v) { return (v && v->kind == ValueKind::Int) ? v->integer : 0; }
std::string TextOf(const Value* v) { return (v && v->kind == ValueKind::Text) ? v->text : std::string(); }

class DatabaseImpl final : public Database {
 public:
  DatabaseImpl(std::unique_ptr<Pager> pager, FormatInfo format)
      : pager_(std::move(pager)), format_(format) {}

  const FormatInfo& format() const override { return format_; }
  JetVersion version() const override { return format_.version; }
  const std::string& path() const override { return pager_->path(); }
  Pager& pager() override { return *pager_; }

  const std::vector<CatalogEntry>& catalog() override {
    if (catalog_loaded_) return catalog_;
    auto def = tableAtPage(kCatalogTdefPage, "MSysObjects");
    CheckCatalogDef(*def, path());
    TableScanCursor cur(*pager_, format_, def, pagesOf(*def));
    while (cur.next()) {
      const auto& row = cur.row();
      CatalogEntry e;
      e.id = int32_t(IntOf(Col(*def, row, "Id")));
      e.parent_id = int32_t(IntOf(Col(*def, row, "ParentId")));
      e.name = TextOf(Col(*def, row, "Name"));
      e.type = int16_t(IntOf(Col(*def, row, "Type")));
      e.flags = uint32_t(IntOf(Col(*def, row, "Flags")));
      e.database = TextOf(Col(*def, row, "Database"));
      e.foreign_name = TextOf(Col(*def, row, "ForeignName"));
      e.connect = TextOf(Col(*def, row, "Connect"));
      // A table's properties are kept for its calculated columns' types.
      const Value* props = Col(*def, row, "LvProp");
      if (e.isTable() && props && props->kind == ValueKind::Bytes && !props->bytes.empty())
        properties_[e.tdefPage()] = props->bytes;
      catalog_.push_back(std::move(e));
    }
    catalog_loaded_ = true;
    return catalog_;
  }

  const CatalogEntry* findObject(const std::string& name) override {
    const std::string wanted = FoldAccessName(name);
    for (const auto& e : catalog()) {
      if (e.type != object_type::kTable && e.type != object_type::kQuery &&
          e.type != object_type::kLinkedTable && e.type != object_type::kOdbcLinkedTable)
        continue;
      if (FoldAccessName(e.name) == wanted) return &e;
    }
    return nullptr;
  }

  bool queryHasParameters(int32_t query_id) override {
    if (!params_loaded_) {
      params_loaded_ = true;
      const CatalogEntry* q = findObject("MSysQueries");
      if (q && q->isTable()) {
        auto def = tableAtPage(q->tdefPage(), q->name);
        TableScanCursor cur(*pager_, format_, def, pagesOf(*def));
        while (cur.next()) {
          if (IntOf(Col(*def, cur.row(), "Attribute")) == 2)
            queries_with_params_.insert(int32_t(IntOf(Col(*def, cur.row(), "ObjectId"))));
        }
      }
    }
    return queries_with_params_.count(query_id) != 0;
  }

  std::shared_ptr<const TableDef> table(const std::string& name) override {
    const CatalogEntry* e = findObject(name);
    if (!e || e->type != object_type::kTable) throw AccessError(missingObjectMessage(name), -1305);
    return tableAtPage(e->tdefPage(), e->name);
  }

  std::shared_ptr<const TableDef> tableAtPage(uint32_t page, const std::string& name) override {
    auto it = defs_.find(page);
    if (it != defs_.end()) return it->second;
    if (page == 0 || page >= pager_->pageCount()) ThrowCorrupt(path(), "table page");
    auto def = ReadTableDef(*pager_, format_, page, name);
    applyProperties(*def);
    defs_[page] = def;
    return def;
  }

  std::unique_ptr<TableCursor> scan(std::shared_ptr<const TableDef> table, bool resolve_complex) override {
    auto cur = std::make_unique<TableScanCursor>(*pager_, format_, table, pagesOf(*table));
    if (resolve_complex) {
      for (size_t i = 0; i < table->columns.size(); ++i) {
        if (table->columns[i].type != ColumnType::Complex) continue;
        cur->setComplexText(i, ReadComplexTexts(*this, table->columns[i]));
      }
    }
    return cur;
  }

  uint64_t countRows(const TableDef& table) override {
    std::shared_ptr<const TableDef> def(&table, [](const TableDef*) {});
    TableScanCursor cur(*pager_, format_, def, pagesOf(table));
    uint64_t n = 0;
    while (cur.skip()) ++n;
    return n;
  }

  void refreshCatalog() override {
    catalog_loaded_ = false;
    catalog_.clear();
    defs_.clear();
    properties_.clear();  // a dropped table's properties must not pass to a new one on its page
    params_loaded_ = false;
    queries_with_params_.clear();
  }

  std::string missingObjectMessage(const std::string& name) const override {
    const char* engine = format_.isAce() ? "The Microsoft Access database engine" : "The Microsoft Jet database engine";
    return std::string(engine) + " cannot find the input table or query '" + name +
           "'. Make sure it exists and that its name is spelled correctly.";
  }

 private:
  // Calculated columns take the type their ResultType property names; a
  // table whose properties cannot be read keeps its stored types.
  void applyProperties(TableDef& def) {
    bool calculated = false;
    for (const auto& c : def.columns) calculated = calculated || c.isCalculated();
    // The catalog's own definition is read before the properties are.
    if (!calculated || !catalog_loaded_) return;
    auto it = properties_.find(def.tdef_page);
    if (it == properties_.end()) return;
    ObjectProperties props;
    ParseObjectProperties(it->second.data(), it->second.size(), format_, &props);
    ApplyResultTypes(def, props);
  }

  std::vector<uint32_t> pagesOf(const TableDef& t) {
    if (t.owned_pages.isNull()) return {};
    return ReadUsageMap(*pager_, format_, t.owned_pages);
  }

  std::unique_ptr<Pager> pager_;
  FormatInfo format_;
  bool catalog_loaded_ = false;
  std::vector<CatalogEntry> catalog_;
  std::map<uint32_t, std::shared_ptr<const TableDef>> defs_;
  std::map<uint32_t, std::vector<uint8_t>> properties_;  // LvProp of tables, by TDEF page
  bool params_loaded_ = false;
  std::set<int32_t> queries_with_params_;
};

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
  auto pager = Pager::open(path, options.read_write ? OpenMode::ReadWrite : OpenMode::ReadOnly);
  if (options.full_sync) pager->setSyncMode(SyncMode::Full);
  FormatInfo f = OpenFormat(*pager, options.password);
  auto db = std::make_unique<DatabaseImpl>(std::move(pager), f);
  // Reading the catalog now turns a damaged file into an error at open time,
  // as Access reports it, rather than at the first query.
  db->catalog();
  return db;
}

}  // namespace accessdb
