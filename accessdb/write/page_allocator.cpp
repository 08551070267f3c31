// Layer: pages and usage maps, write side (see page_allocator.h).
#include "accessdb/write/page_allocator.h"

#include <cstring>

#include "accessdb/file/pager.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {

namespace {
constexpr RowPointer kGlobalMap{1, 0};
}

uint32_t PageAllocator::newPage() {
  uint32_t n = pager_.appendPage();
  setGlobalBit(n, false);
  return n;
}

void PageAllocator::freePage(uint32_t page) {
  if (page < 3 || page >= pager_.pageCount()) return;  // header, global map and catalog stay
  uint8_t* p = pager_.pageForWrite(page);
  std::memset(p, 0, format_.page_size);
  setGlobalBit(page, true);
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

// The global map is an inline map whose bits outside its window are simply
// not recorded; only pages inside it need their bit kept right.
void PageAllocator::setGlobalBit(uint32_t page, bool free) {
  if (pager_.pageCount() < 2) return;
  const uint8_t* p1 = pager_.page(1);
  if (p1[0] != 0x01) return;
  const Layout L = Layout::of(format_);
  // Row 0 of page 1: slot 0 holds its start, it ends at the end of the page.
  uint16_t start_off = uint16_t(p1[L.slots_offset] | (p1[L.slots_offset + 1] << 8)) & 0x1FFF;
  if (start_off + 5 > L.page_size || p1[start_off] != 0x00) return;
  uint32_t window_start;
  std::memcpy(&window_start, p1 + start_off + 1, 4);
  if (page < window_start) return;
  uint64_t bit = page - window_start;
  if (bit >= uint64_t(L.page_size - start_off - 5) * 8) return;
  const size_t at = start_off + 5 + size_t(bit / 8);
  const uint8_t mask = uint8_t(1u << (bit % 8));
  if (bool(p1[at] & mask) == free) return;  // already right: leave page 1 untouched
  uint8_t* w = pager_.pageForWrite(1);
  w[at] = free ? uint8_t(w[at] | mask) : uint8_t(w[at] & ~mask);
}

}  // namespace accessdb::write
