// Layer: pages and usage maps, write side (see free_space_map.h).
#include "accessdb/write/free_space_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/write/layout.h"

namespace accessdb::write {
namespace {
constexpr uint32_t kFirstReusable = 3;  // header, this map and the catalog's definition stay
constexpr uint32_t kGrowStep = 32;      // bytes an inline bitmap grows by at least (256 pages)
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;  // Access's 2 GB limit

bool Wiped(const uint8_t* p, size_t size) {
  return p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0;
}

// The lowest set bit at or after bit `from` of `bits` (n bits); n when none.
uint32_t NextSetBit(const uint8_t* bits, uint32_t n, uint32_t from) {
  while (from < n) {
    if (from % 64 == 0 && n - from >= 64) {  // whole zero words at once: maps are mostly zeros
      uint64_t w;
      std::memcpy(&w, bits + from / 8, 8);
      if (w == 0) {
        from += 64;
        continue;
      }
    }
    const uint8_t byte = uint8_t(bits[from / 8] >> (from % 8));
    if (byte == 0) {
      from += 8 - from % 8;
      continue;
    }
    return std::min(n, from + uint32_t(__builtin_ctz(byte)));
  }
  return n;
}
}  // namespace

bool FreeSpaceMap::locate(Row* row) {
  if (pager_.pageCount() < 2) return false;
  const uint8_t* p1 = pager_.page(1);
  if (p1[0] != page_type::kData) return false;
  DataPage dp(p1, format_);
  RowBounds b;
  if (dp.rowCount() < 1 || !dp.bounds(0, &b) || b.deleted || b.overflow) return false;
  row->start = b.start;
  row->size = uint16_t(b.end - b.start);
  if (p1[b.start] == 0x00 && row->size >= 5) {
    row->reference = false;
    row->window = Le32(p1 + b.start + 1);
    row->bits = uint32_t(row->size - 5) * 8;
    return true;
  }
  if (p1[b.start] == 0x01 && row->size >= 5) {
    row->reference = true;
    return true;
  }
  return false;  // a kind of map this engine does not keep
}

// Makes row 0 (the last bytes of page 1) at least `need_bytes` and at most
// `want_bytes` longer: the rows below it move down by the growth, the new
// bytes (zero: in use, or no usage-map page) go at the end of the page.
bool FreeSpaceMap::grow(Row* row, uint32_t need_bytes, uint32_t want_bytes) {
  const uint8_t* p1 = pager_.page(1);
  DataPage dp(p1, format_);
  const uint16_t rows = dp.rowCount();
  // The slot array and the lowest row start bound the room.
  const uint32_t slots_end = dp.slotsStart() + 2u * rows;
  if (slots_end > format_.page_size) return false;
  uint32_t lowest = format_.page_size;
  for (uint16_t i = 0; i < rows; ++i) {
    uint32_t s = dp.slot(i) & row_slot::kOffsetMask;
    if (s == 0 || s > format_.page_size) return false;
    lowest = std::min(lowest, s);
  }
  if (lowest < slots_end || lowest - slots_end < need_bytes) return false;
  const uint32_t extra = std::min((std::max(need_bytes, want_bytes) + 3) & ~3u, lowest - slots_end);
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
  row->size = uint16_t(row->size + extra);
  if (!row->reference) row->bits += extra * 8;
  return true;
}

uint32_t FreeSpaceMap::mapPage(const Row& row, uint32_t slot) {
  if (slot >= row.slots()) return 0;
  const uint32_t n = Le32(pager_.page(1) + row.start + 1 + 4 * slot);
  if (n == 0) return 0;
  // A pointer to page 1 or 2, past the end or to a page of another kind is
  // damage: writing bits there would change another structure's page.
  if (n < kFirstReusable || n >= pager_.pageCount() || pager_.page(n)[0] != page_type::kUsageMap)
    ThrowCorrupt(pager_.path(), "free-space map page");
  return n;
}

bool FreeSpaceMap::find(const Row& row, uint32_t page, Bit* bit) {
  if (!row.reference) {
    if (page < row.window || page - row.window >= row.bits) return false;
    const uint32_t b = page - row.window;
    *bit = {1, size_t(row.start) + 5 + b / 8, uint8_t(1u << (b % 8))};
    return true;
  }
  const uint32_t per = pagesPerMapPage();
  const uint32_t n = mapPage(row, page / per);
  if (n == 0) return false;
  const uint32_t b = page % per;
  *bit = {n, 4 + size_t(b / 8), uint8_t(1u << (b % 8))};
  return true;
}

void FreeSpaceMap::setBit(const Bit& bit, bool free) {
  if (bool(pager_.page(bit.page)[bit.at] & bit.mask) == free) return;  // already right: leave the page untouched
  uint8_t* w = pager_.pageForWrite(bit.page);
  w[bit.at] = free ? uint8_t(w[bit.at] | bit.mask) : uint8_t(w[bit.at] & ~bit.mask);
}

// Makes `page`, a page nobody owns any more, the usage-map page of `slot`
// of a reference map (the map's own page from then on, never marked free).
// Taking the freed page instead of a new one keeps the map from sitting at
// the end of the file, where it would stop compact from cutting free pages.
void FreeSpaceMap::makeMapPage(const Row& row, uint32_t slot, uint32_t page) {
  uint8_t* mp = pager_.pageForWrite(page);
  std::memset(mp, 0, format_.page_size);
  mp[0] = page_type::kUsageMap;
  mp[1] = 0x01;
  Put32(pager_.pageForWrite(1) + row.start + 1 + 4 * slot, page);
}

// Turns the inline map into a reference map holding the same free pages,
// with slots for usage-map pages up to Access's 2 GB (as many as page 1 has
// room for).
bool FreeSpaceMap::toReference(Row* row) {
  std::vector<uint32_t> free_pages;
  {
    const uint8_t* bits = pager_.page(1) + row->start + 5;
    const uint32_t count = pager_.pageCount();
    for (uint32_t b = NextSetBit(bits, row->bits, 0); b < row->bits; b = NextSetBit(bits, row->bits, b + 1))
      if (uint64_t(row->window) + b >= kFirstReusable && uint64_t(row->window) + b < count)
        free_pages.push_back(row->window + b);
  }
  const uint32_t per = pagesPerMapPage();
  const uint32_t want_slots = uint32_t((kMaxFileBytes / format_.page_size + per - 1) / per);
  if (row->slots() < want_slots) grow(row, 0, 4 * (want_slots - row->slots()));  // else as many as fit
  if (row->slots() == 0) return false;
  uint8_t* w = pager_.pageForWrite(1);
  std::memset(w + row->start, 0, row->size);
  w[row->start] = 0x01;
  row->reference = true;
  row->window = row->bits = 0;
  for (uint32_t p : free_pages) setFree(*row, p);
  return true;
}

bool FreeSpaceMap::setFree(const Row& row, uint32_t page) {
  Bit bit;
  if (!find(row, page, &bit)) {
    if (!row.reference) return false;
    const uint32_t slot = page / pagesPerMapPage();
    if (slot >= row.slots()) return false;
    makeMapPage(row, slot, page);
    return true;
  }
  setBit(bit, true);
  scan_from_ = std::min(scan_from_, page);
  return true;
}

bool FreeSpaceMap::markFree(uint32_t page) {
  Row row;
  if (page < kFirstReusable || !locate(&row)) return false;
  if (!row.reference && (page < row.window || page - row.window >= row.bits)) {
    // Grow the bitmap to reach the page; when page 1 has no room left (or the
    // page lies before the window), become a reference map.
    const bool grown = page >= row.window &&
                       grow(&row, (page - row.window) / 8 + 1 - row.bits / 8,
                            std::max((page - row.window) / 8 + 1 - row.bits / 8, kGrowStep));
    if (!grown && !toReference(&row)) return false;
  }
  return setFree(row, page);
}

void FreeSpaceMap::markUsed(uint32_t page) {
  Row row;
  Bit bit;
  if (locate(&row) && find(row, page, &bit)) setBit(bit, false);
}

bool FreeSpaceMap::isFree(uint32_t page) {
  Row row;
  Bit bit;
  if (page < kFirstReusable || page >= pager_.pageCount() || !locate(&row) || !find(row, page, &bit)) return false;
  if (!(pager_.page(bit.page)[bit.at] & bit.mask)) return false;
  return Wiped(pager_.page(page), format_.page_size);
}

uint32_t FreeSpaceMap::takeFree() {
  Row row;
  if (!locate(&row)) return 0;
  const uint32_t count = pager_.pageCount();
  // The pages the map covers, as runs of bits: the inline bitmap, or each
  // usage-map page of a reference map.
  auto takeIn = [&](uint32_t bits_page, size_t bits_at, uint32_t first_page, uint32_t nbits) -> uint32_t {
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first_page) + nbits, count));
    uint32_t from = std::max({first_page, kFirstReusable, scan_from_});
    while (from < end) {
      const uint8_t* bits = pager_.page(bits_page) + bits_at;
      const uint32_t b = NextSetBit(bits, end - first_page, from - first_page);
      if (b >= end - first_page) break;
      const uint32_t page = first_page + b;
      scan_from_ = page + 1;
      if (Wiped(pager_.page(page), format_.page_size)) {
        setBit({bits_page, bits_at + b / 8, uint8_t(1u << (b % 8))}, false);
        return page;
      }
      from = page + 1;
    }
    return 0;
  };
  if (!row.reference) {
    if (uint32_t p = takeIn(1, size_t(row.start) + 5, row.window, row.bits)) return p;
  } else {
    const uint32_t per = pagesPerMapPage();
    for (uint32_t slot = std::max(scan_from_, kFirstReusable) / per; slot < row.slots(); ++slot) {
      if (uint64_t(slot) * per >= count) break;
      if (uint32_t n = mapPage(row, slot))
        if (uint32_t p = takeIn(n, 4, slot * per, per)) return p;
    }
  }
  scan_from_ = count;
  return 0;
}

}  // namespace accessdb::write
