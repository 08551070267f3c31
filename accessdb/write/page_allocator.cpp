// Layer: pages and usage maps, write side (see page_allocator.h).
#include "accessdb/write/page_allocator.h"

#include <cstring>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/write/usage_map_extent_guard.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {

uint32_t PageAllocator::newPage() {
  if (uint32_t reused = free_map_.takeFree()) {
    pager_.reusePage(reused);
    return reused;
  }
  if (!extent_checked_) {
    if (FirstPageMarkedBeyondEnd(pager_, format_)) ThrowCorrupt(pager_.path(), "usage map marks pages past the end");
    extent_checked_ = true;
  }
  uint32_t n = pager_.appendPage();
  free_map_.markUsed(n);
  return n;
}

void PageAllocator::freePage(uint32_t page) {
  if (page < 3 || page >= pager_.pageCount()) return;  // header, global map and catalog stay
  uint8_t* p = pager_.pageForWrite(page);
  std::memset(p, 0, format_.page_size);
  free_map_.markFree(page);
}

uint32_t PageAllocator::allocateIndexPage(const TableDef&, const RealIndexDef& index) {
  uint32_t n = newPage();
  if (!index.usage_map.isNull()) UsageMapAdd(*this, index.usage_map, n);
  return n;
}

void PageAllocator::releaseIndexPage(const TableDef&, const RealIndexDef& index, uint32_t page) {
  if (!index.usage_map.isNull()) UsageMapRemove(*this, index.usage_map, page);
  freePage(page);
}

}  // namespace accessdb::write
