// Layer: tables, write side (see table_dropper.h).
#include "accessdb/write/table_dropper.h"

#include <algorithm>
#include <set>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {
namespace {

enum class Owner { Table, LongValue, Index };

bool Belongs(PageAllocator& a, uint32_t page, Owner owner, uint32_t tdef) {
  if (page < 3 || page >= a.pager().pageCount()) return false;
  const uint8_t* p = a.pager().page(page);
  switch (owner) {
    case Owner::Table: return p[0] == page_type::kData && Le32(p + 4) == tdef;
    case Owner::LongValue: return p[0] == page_type::kData && std::equal(p + 4, p + 8, kLvalOwner);
    case Owner::Index:
      return (p[0] == page_type::kIndexNode || p[0] == page_type::kIndexLeaf) && Le32(p + 4) == tdef;
  }
  return false;
}

}  // namespace

void FreeTableStorage(PageAllocator& a, const TableDef& table) {
  const Layout L = Layout::of(a.format());
  std::set<uint32_t> to_free;
  std::vector<RowPointer> map_rows;
  auto collect = [&](RowPointer map, Owner owner) {
    if (map.isNull()) return;
    map_rows.push_back(map);
    std::vector<uint32_t> map_pages;
    for (uint32_t p : UsageMapPages(a, map, &map_pages))
      if (Belongs(a, p, owner, table.tdef_page)) to_free.insert(p);
    to_free.insert(map_pages.begin(), map_pages.end());
  };
  collect(table.owned_pages, Owner::Table);
  collect(table.free_pages, Owner::Table);
  for (const auto& c : table.column_usage_maps) {
    collect(c.owned_pages, Owner::LongValue);
    collect(c.free_pages, Owner::LongValue);
  }
  for (const auto& ix : table.real_indexes) collect(ix.usage_map, Owner::Index);

  // The usage-map rows go away with the table; their page too once empty.
  std::set<uint32_t> map_row_pages;
  for (RowPointer r : map_rows) {
    uint8_t* p = a.pager().pageForWrite(r.page);
    uint8_t* slot = p + L.slots_offset + 2 * r.row;
    Put16(slot, uint16_t(Le16(slot) | 0x8000));
    map_row_pages.insert(r.page);
  }
  for (uint32_t page : map_row_pages) {
    const uint8_t* p = a.pager().page(page);
    DataPage dp(p, a.format());
    bool empty = true;
    for (uint16_t i = 0; i < dp.rowCount() && empty; ++i) empty = dp.slot(i) & 0x8000;
    uint32_t owner = Le32(p + 4);
    if (empty && (owner == 0 || owner == table.tdef_page)) to_free.insert(page);
  }

  // The TDEF chain.
  std::set<uint32_t> seen;
  for (uint32_t page = table.tdef_page; page >= 3 && page < a.pager().pageCount() && seen.insert(page).second;) {
    const uint8_t* p = a.pager().page(page);
    if (p[0] != page_type::kTableDef) break;
    uint32_t next = Le32(p + 4);
    to_free.insert(page);
    page = next;
  }
  for (uint32_t page : to_free) a.freePage(page);
}

}  // namespace accessdb::write
