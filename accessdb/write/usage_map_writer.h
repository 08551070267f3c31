// Layer: pages and usage maps, write side. Changes the usage maps that say
// which pages belong to a table, an index or a long-value column. A map is
// a row on a data page (addressed by a RowPointer from the TDEF): type 0
// "inline" holds a start page and a bitmap; type 1 "reference" holds the
// numbers of type-0x05 pages, each a bitmap of (page size - 4) * 8 pages.
//
// An inline map that cannot cover a new page moves its window when the pages
// it marks allow, and otherwise becomes a reference map; maps that only hint
// (the "pages with free space" maps) may instead forget their oldest pages.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

#include "accessdb/database.h"

namespace accessdb::write {

class PageAllocator;

enum class MapKind { Owned, FreeSpaceHint };

void UsageMapAdd(PageAllocator& alloc, RowPointer map, uint32_t page, MapKind kind = MapKind::Owned);
void UsageMapRemove(PageAllocator& alloc, RowPointer map, uint32_t page);
bool UsageMapContains(PageAllocator& alloc, RowPointer map, uint32_t page);
// The highest page the map marks, or 0 when it marks none.
uint32_t UsageMapLast(PageAllocator& alloc, RowPointer map);
// Every page the map marks, ascending; `map_pages` (optional) receives the
// type-0x05 pages of a reference map, which belong to the map itself.
std::vector<uint32_t> UsageMapPages(PageAllocator& alloc, RowPointer map, std::vector<uint32_t>* map_pages);

// The bytes of row `where` on its page, for changing in place.
struct MutableRow {
  uint8_t* data = nullptr;
  size_t size = 0;
};
MutableRow RowForWrite(PageAllocator& alloc, RowPointer where);

}  // namespace accessdb::write
