// Layer: pages and usage maps, write side (see usage_map_writer.h).
#include "accessdb/write/usage_map_writer.h"

#include <algorithm>
#include <cstring>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"

namespace accessdb::write {
namespace {

[[noreturn]] void Damaged(PageAllocator& a) { ThrowCorrupt(a.pager().path(), "usage map"); }

struct ConstRow {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

ConstRow RowForRead(PageAllocator& a, RowPointer where) {
  Pager& pager = a.pager();
  if (where.page == 0 || where.page >= pager.pageCount()) Damaged(a);
  const uint8_t* p = pager.page(where.page);
  if (p[0] != page_type::kData) Damaged(a);
  DataPage dp(p, a.format());
  RowBounds b;
  if (!dp.bounds(where.row, &b) || b.end - b.start < 1) Damaged(a);
  return {p + b.start, size_t(b.end - b.start)};
}

void ForEachBit(const uint8_t* bits, size_t nbytes, uint64_t first, std::vector<uint32_t>& out) {
  for (size_t i = 0; i < nbytes; ++i) {
    uint8_t b = bits[i];
    while (b) {
      int bit = __builtin_ctz(b);
      b &= uint8_t(b - 1);
      out.push_back(uint32_t(first + i * 8 + uint64_t(bit)));
    }
  }
}

void AddToReference(PageAllocator& a, RowPointer map, uint32_t page) {
  const Layout L = Layout::of(a.format());
  const uint32_t per = L.pagesPerMapPage();
  ConstRow r = RowForRead(a, map);
  const size_t slots = (r.size - 1) / 4;
  const size_t slot = page / per;
  if (slot >= slots) throw AccessError("The database has reached its maximum size.", -1808);
  uint32_t map_page = Le32(r.data + 1 + 4 * slot);
  if (map_page == 0) {
    map_page = a.newPage();
    uint8_t* mp = a.pager().pageForWrite(map_page);
    mp[0] = page_type::kUsageMap;
    mp[1] = 0x01;
    MutableRow w = RowForWrite(a, map);
    Put32(w.data + 1 + 4 * slot, map_page);
  }
  uint32_t bit = page % per;
  const uint8_t* cur = a.pager().page(map_page);
  if (cur[0] != page_type::kUsageMap) Damaged(a);
  if (cur[4 + bit / 8] & (1u << (bit % 8))) return;
  uint8_t* mp = a.pager().pageForWrite(map_page);
  mp[4 + bit / 8] |= uint8_t(1u << (bit % 8));
}

// Rewrites an inline map to cover [start, start + bits) with `pages`.
void RewriteInline(PageAllocator& a, RowPointer map, uint32_t start, const std::vector<uint32_t>& pages) {
  MutableRow w = RowForWrite(a, map);
  std::memset(w.data, 0, w.size);
  w.data[0] = 0x00;
  Put32(w.data + 1, start);
  for (uint32_t p : pages) {
    uint32_t bit = p - start;
    w.data[5 + bit / 8] |= uint8_t(1u << (bit % 8));
  }
}

}  // namespace

MutableRow RowForWrite(PageAllocator& a, RowPointer where) {
  ConstRow r = RowForRead(a, where);
  const uint8_t* base = a.pager().page(where.page);
  size_t offset = size_t(r.data - base);
  uint8_t* p = a.pager().pageForWrite(where.page);
  return {p + offset, r.size};
}

std::vector<uint32_t> UsageMapPages(PageAllocator& a, RowPointer map, std::vector<uint32_t>* map_pages) {
  std::vector<uint32_t> out;
  ConstRow r = RowForRead(a, map);
  if (r.data[0] == 0x00) {
    if (r.size < 5) Damaged(a);
    ForEachBit(r.data + 5, r.size - 5, Le32(r.data + 1), out);
  } else if (r.data[0] == 0x01) {
    const Layout L = Layout::of(a.format());
    std::vector<uint32_t> refs;
    for (size_t i = 0; i < (r.size - 1) / 4; ++i) refs.push_back(Le32(r.data + 1 + 4 * i));
    for (size_t i = 0; i < refs.size(); ++i) {
      if (refs[i] == 0) continue;
      if (refs[i] >= a.pager().pageCount()) Damaged(a);
      if (map_pages) map_pages->push_back(refs[i]);
      const uint8_t* mp = a.pager().page(refs[i]);
      if (mp[0] != page_type::kUsageMap) Damaged(a);
      ForEachBit(mp + 4, L.page_size - 4, uint64_t(L.pagesPerMapPage()) * i, out);
    }
  } else {
    Damaged(a);
  }
  return out;
}

bool UsageMapContains(PageAllocator& a, RowPointer map, uint32_t page) {
  ConstRow r = RowForRead(a, map);
  if (r.data[0] == 0x00) {
    uint32_t start = Le32(r.data + 1);
    if (page < start) return false;
    uint64_t bit = page - start;
    if (bit >= uint64_t(r.size - 5) * 8) return false;
    return r.data[5 + bit / 8] & (1u << (bit % 8));
  }
  const Layout L = Layout::of(a.format());
  size_t slot = page / L.pagesPerMapPage();
  if (slot >= (r.size - 1) / 4) return false;
  uint32_t mp_no = Le32(r.data + 1 + 4 * slot);
  if (mp_no == 0 || mp_no >= a.pager().pageCount()) return false;
  const uint8_t* mp = a.pager().page(mp_no);
  uint32_t bit = page % L.pagesPerMapPage();
  return mp[4 + bit / 8] & (1u << (bit % 8));
}

uint32_t UsageMapLast(PageAllocator& a, RowPointer map) {
  ConstRow r = RowForRead(a, map);
  auto lastIn = [](const uint8_t* bits, size_t n, uint64_t first) -> int64_t {
    size_t i = n;
    // Whole 64-bit words first: a map page is mostly zeros past its last page.
    while (i >= 8) {
      uint64_t w;
      std::memcpy(&w, bits + i - 8, 8);
      if (w) break;
      i -= 8;
    }
    while (i-- > 0)
      if (bits[i]) return int64_t(first + i * 8 + (31 - __builtin_clz(bits[i])));
    return -1;
  };
  if (r.data[0] == 0x00) {
    int64_t last = lastIn(r.data + 5, r.size - 5, Le32(r.data + 1));
    return last < 0 ? 0 : uint32_t(last);
  }
  const Layout L = Layout::of(a.format());
  for (size_t i = (r.size - 1) / 4; i-- > 0;) {
    uint32_t mp_no = Le32(r.data + 1 + 4 * i);
    if (mp_no == 0 || mp_no >= a.pager().pageCount()) continue;
    const uint8_t* mp = a.pager().page(mp_no);
    int64_t last = lastIn(mp + 4, L.page_size - 4, uint64_t(L.pagesPerMapPage()) * i);
    if (last >= 0) return uint32_t(last);
  }
  return 0;
}

void UsageMapAdd(PageAllocator& a, RowPointer map, uint32_t page, MapKind kind) {
  ConstRow r = RowForRead(a, map);
  if (r.data[0] == 0x01) return AddToReference(a, map, page);
  if (r.data[0] != 0x00 || r.size < 6) Damaged(a);
  const uint64_t bits = uint64_t(r.size - 5) * 8;
  uint32_t start = Le32(r.data + 1);
  if (page >= start && page - start < bits) {
    uint64_t bit = page - start;
    if (r.data[5 + bit / 8] & (1u << (bit % 8))) return;
    MutableRow w = RowForWrite(a, map);
    w.data[5 + bit / 8] |= uint8_t(1u << (bit % 8));
    return;
  }
  std::vector<uint32_t> pages;
  ForEachBit(r.data + 5, r.size - 5, start, pages);
  pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  uint32_t new_start = pages.front() & ~7u;
  if (pages.back() - new_start < bits) return RewriteInline(a, map, new_start, pages);
  if (kind == MapKind::FreeSpaceHint) {
    // Keep the newest pages: those are where rows go next.
    uint32_t low = page >= bits - 8 ? uint32_t((page - (bits - 8)) & ~7u) : 0u;
    std::vector<uint32_t> kept;
    for (uint32_t p : pages)
      if (p >= low && p - low < bits) kept.push_back(p);
    return RewriteInline(a, map, low, kept);
  }
  // Becomes a reference map holding the same pages.
  {
    MutableRow w = RowForWrite(a, map);
    std::memset(w.data, 0, w.size);
    w.data[0] = 0x01;
  }
  for (uint32_t p : pages) AddToReference(a, map, p);
}

void UsageMapRemove(PageAllocator& a, RowPointer map, uint32_t page) {
  if (!UsageMapContains(a, map, page)) return;
  ConstRow r = RowForRead(a, map);
  if (r.data[0] == 0x00) {
    uint64_t bit = page - Le32(r.data + 1);
    MutableRow w = RowForWrite(a, map);
    w.data[5 + bit / 8] &= uint8_t(~(1u << (bit % 8)));
    return;
  }
  const Layout L = Layout::of(a.format());
  uint32_t mp_no = Le32(r.data + 1 + 4 * (page / L.pagesPerMapPage()));
  uint32_t bit = page % L.pagesPerMapPage();
  uint8_t* mp = a.pager().pageForWrite(mp_no);
  mp[4 + bit / 8] &= uint8_t(~(1u << (bit % 8)));
}

}  // namespace accessdb::write
