// Layer: pages and usage maps, write side (see free_space_map.h).
#include "accessdb/write/free_space_map.h"

#include <algorithm>
#include <cstring>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/write/layout.h"

namespace accessdb::write {
namespace {
constexpr uint32_t kFirstReusable = 3;  // header, this map and the catalog's definition stay
constexpr uint32_t kGrowStep = 32;      // bytes the bitmap grows by at least (256 pages)

bool Wiped(const uint8_t* p, size_t size) {
  return p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0;
}
}  // namespace

bool FreeSpaceMap::locate(Row* row) {
  if (pager_.pageCount() < 2) return false;
  const uint8_t* p1 = pager_.page(1);
  if (p1[0] != page_type::kData) return false;
  DataPage dp(p1, format_);
  RowBounds b;
  if (dp.rowCount() < 1 || !dp.bounds(0, &b) || b.deleted || b.overflow) return false;
  if (b.end - b.start < 5 || p1[b.start] != 0x00) return false;  // only the inline kind is kept
  row->start = b.start;
  row->window = Le32(p1 + b.start + 1);
  row->bits = uint32_t(b.end - b.start - 5) * 8;
  return true;
}

// Makes row 0 (the last bytes of page 1) longer so that it covers `page`:
// the rows below it move down by the growth, the new bitmap bytes (zero:
// in use) go at the end of the page.
bool FreeSpaceMap::grow(Row* row, uint32_t page) {
  if (page < row->window) return false;
  const uint8_t* p1 = pager_.page(1);
  DataPage dp(p1, format_);
  const uint32_t need_bytes = (page - row->window) / 8 + 1;
  const uint32_t have_bytes = row->bits / 8;
  uint32_t extra = std::max(need_bytes - have_bytes, kGrowStep);
  extra = (extra + 3) & ~3u;
  // Lowest row start and the end of the slot array bound the room.
  uint32_t lowest = format_.page_size;
  const uint16_t rows = dp.rowCount();
  for (uint16_t i = 0; i < rows; ++i) {
    uint32_t s = dp.slot(i) & row_slot::kOffsetMask;
    if (s == 0 || s > format_.page_size) return false;
    lowest = std::min(lowest, s);
  }
  const uint32_t slots_end = dp.slotsStart() + 2u * rows;
  if (lowest < slots_end || lowest - slots_end < need_bytes - have_bytes) return false;
  extra = std::min(extra, lowest - slots_end);
  uint8_t* w = pager_.pageForWrite(1);
  std::memmove(w + lowest - extra, w + lowest, format_.page_size - lowest);
  std::memset(w + format_.page_size - extra, 0, extra);
  for (uint16_t i = 0; i < rows; ++i) {
    uint8_t* slot = w + dp.slotsStart() + 2 * i;
    uint16_t s = Le16(slot);
    Put16(slot, uint16_t((s & ~row_slot::kOffsetMask) | ((s & row_slot::kOffsetMask) - extra)));
  }
  Put16(w + 2, uint16_t(Le16(w + 2) - std::min<uint32_t>(Le16(w + 2), extra)));
  row->start = uint16_t(row->start - extra);
  row->bits += extra * 8;
  return true;
}

void FreeSpaceMap::setBit(const Row& row, uint32_t page, bool free) {
  const uint64_t bit = page - row.window;
  const size_t at = row.start + 5 + size_t(bit / 8);
  const uint8_t mask = uint8_t(1u << (bit % 8));
  if (bool(pager_.page(1)[at] & mask) == free) return;  // already right: leave page 1 untouched
  uint8_t* w = pager_.pageForWrite(1);
  w[at] = free ? uint8_t(w[at] | mask) : uint8_t(w[at] & ~mask);
}

bool FreeSpaceMap::markFree(uint32_t page) {
  Row row;
  if (page < kFirstReusable || !locate(&row) || page < row.window) return false;
  if (page - row.window >= row.bits && !grow(&row, page)) return false;
  setBit(row, page, true);
  scan_from_ = std::min(scan_from_, page);
  return true;
}

void FreeSpaceMap::markUsed(uint32_t page) {
  Row row;
  if (!locate(&row) || page < row.window || page - row.window >= row.bits) return;
  setBit(row, page, false);
}

bool FreeSpaceMap::isFree(uint32_t page) {
  Row row;
  if (page < kFirstReusable || page >= pager_.pageCount() || !locate(&row) || page < row.window ||
      page - row.window >= row.bits)
    return false;
  const uint32_t bit = page - row.window;
  if (!(pager_.page(1)[row.start + 5 + bit / 8] & (1u << (bit % 8)))) return false;
  return Wiped(pager_.page(page), format_.page_size);
}

uint32_t FreeSpaceMap::takeFree() {
  Row row;
  if (!locate(&row)) return 0;
  const uint32_t count = pager_.pageCount();
  const uint32_t first = std::max({row.window, kFirstReusable, scan_from_});
  const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(row.window) + row.bits, count));
  for (uint32_t page = first; page < last;) {
    const uint32_t bit = page - row.window;
    const uint8_t byte = pager_.page(1)[row.start + 5 + bit / 8] >> (bit % 8);
    if (byte == 0) {  // nothing free in the rest of this byte
      page += 8 - bit % 8;
      continue;
    }
    page += uint32_t(__builtin_ctz(byte));
    if (page >= last) break;
    scan_from_ = page + 1;
    if (Wiped(pager_.page(page), format_.page_size)) {
      setBit(row, page, false);
      return page;
    }
    ++page;
  }
  scan_from_ = last;
  return 0;
}

}  // namespace accessdb::write
