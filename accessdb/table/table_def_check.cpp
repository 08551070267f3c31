// Layer: table. Checks of table definitions (see table_def_check.h).
#include "accessdb/table/table_def_check.h"

#include <algorithm>
#include <set>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/record/row_layout.h"

namespace accessdb {

void CheckTableDef(const TableDef& def, const FormatInfo& f, const std::string& path) {
  const size_t columns = std::max<size_t>(def.max_columns, def.columns.size());
  // An Access 97 row stores its column count and variable offsets in bytes.
  if (f.isJet3() && (columns > 255 || def.var_column_count > 255)) ThrowCorrupt(path, "column counts");
  std::set<uint16_t> numbers;
  for (const ColumnDef& c : def.columns) {
    if (c.number >= columns) ThrowCorrupt(path, "column number");
    numbers.insert(c.number);
    if (c.isFixed() && size_t(c.fixed_offset) + FixedSize(c) > f.page_size) ThrowCorrupt(path, "fixed column offset");
    // Access's decimals have at most 28 digits; a larger scale overflows the
    // conversions' powers of ten.
    if (c.type == ColumnType::Numeric && (c.precision > 28 || c.scale > 28)) ThrowCorrupt(path, "decimal precision");
  }
  for (const RealIndexDef& ix : def.real_indexes)
    for (const IndexColumn& ic : ix.columns)
      if (!numbers.count(ic.column_number)) ThrowCorrupt(path, "index column");
  for (const LogicalIndexDef& ix : def.logical_indexes)
    if (ix.real_index >= def.real_indexes.size()) ThrowCorrupt(path, "logical index");
}

void CheckCatalogDef(const TableDef& objects, const std::string& path) {
  struct Needed {
    const char* name;
    ColumnType type;
    bool required;
  };
  for (const Needed& n : {Needed{"Id", ColumnType::Long, true}, Needed{"Name", ColumnType::Text, true},
                          Needed{"Type", ColumnType::Integer, true}, Needed{"ParentId", ColumnType::Long, false},
                          Needed{"Flags", ColumnType::Long, false}}) {
    const ColumnDef* c = objects.findColumn(n.name);
    if ((!c && n.required) || (c && c->type != n.type)) ThrowCorrupt(path, "catalog columns");
  }
}

std::vector<uint32_t> TableDefChain(Pager& pager, const FormatInfo& f, uint32_t tdef_page) {
  (void)f;
  std::vector<uint32_t> chain;
  std::set<uint32_t> seen;
  for (uint32_t page = tdef_page; page != 0 && page < pager.pageCount() && seen.insert(page).second;) {
    const uint8_t* p = pager.page(page);
    if (p[0] != page_type::kTableDef) break;
    chain.push_back(page);
    page = Le32(p + 4);
  }
  return chain;
}

void CheckTableDefChainIsItsOwn(Database& db, uint32_t tdef_page) {
  Pager& pager = db.pager();
  const std::vector<uint32_t> mine = TableDefChain(pager, db.format(), tdef_page);
  const std::set<uint32_t> own(mine.begin(), mine.end());
  for (const CatalogEntry& e : db.catalog()) {
    if (!e.isTable() || e.tdefPage() == tdef_page) continue;
    for (uint32_t page : TableDefChain(pager, db.format(), e.tdefPage()))
      if (own.count(page)) ThrowCorrupt(pager.path(), "table definition shared by two tables");
  }
}

}  // namespace accessdb
