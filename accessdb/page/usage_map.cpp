// Usage maps (see usage_map.h).
#include "accessdb/page/usage_map.h"
#include "accessdb/page/usage_map_extent.h"

#include <algorithm>

#include "accessdb/file/pager.h"
#include "accessdb/page/data_page.h"

namespace accessdb {

std::vector<uint8_t> ReadRowBytes(Pager& pager, const FormatInfo& format, RowPointer where) {
  if (where.page == 0 || where.page >= pager.pageCount()) ThrowCorrupt(pager.path(), "row pointer");
  const uint8_t* p = pager.page(where.page);
  if (p[0] != page_type::kData) ThrowCorrupt(pager.path(), "not a data page");
  DataPage dp(p, format);
  RowBounds b;
  if (!dp.bounds(where.row, &b) || b.deleted) ThrowCorrupt(pager.path(), "row slot");
  return std::vector<uint8_t>(p + b.start, p + b.end);
}

std::vector<uint32_t> ReadUsageMap(Pager& pager, const FormatInfo& format, RowPointer where) {
  return ReadUsageMap(pager, format, where, nullptr);
}

std::vector<uint32_t> ReadUsageMap(Pager& pager, const FormatInfo& format, RowPointer where,
                                   uint32_t* beyond_end) {
  if (beyond_end) *beyond_end = 0;
  std::vector<uint8_t> row = ReadRowBytes(pager, format, where);
  std::vector<uint32_t> pages;
  if (row.empty()) return pages;
  const uint32_t count = pager.pageCount();
  auto addBits = [&](const uint8_t* bits, size_t nbytes, uint64_t first) {
    for (size_t i = 0; i < nbytes; ++i) {
      uint8_t b = bits[i];
      while (b) {
        int bit = __builtin_ctz(b);
        b &= uint8_t(b - 1);
        uint64_t pg = first + i * 8 + uint64_t(bit);
        if (pg < count)
          pages.push_back(uint32_t(pg));
        else if (beyond_end && *beyond_end == 0)
          *beyond_end = uint32_t(std::min<uint64_t>(pg, UINT32_MAX));
      }
    }
  };
  if (row[0] == 0x00) {
    if (row.size() < 5) ThrowCorrupt(pager.path(), "usage map");
    addBits(row.data() + 5, row.size() - 5, Le32(&row[1]));
  } else if (row[0] == 0x01) {
    const uint64_t per_page = uint64_t(format.page_size - 4) * 8;
    const size_t n = (row.size() - 1) / 4;
    for (size_t i = 0; i < n; ++i) {
      uint32_t map_page = Le32(&row[1 + 4 * i]);
      if (map_page == 0) continue;
      if (map_page >= count) ThrowCorrupt(pager.path(), "usage map page");
      const uint8_t* mp = pager.page(map_page);
      if (mp[0] != page_type::kUsageMap) ThrowCorrupt(pager.path(), "usage map page type");
      addBits(mp + 4, format.page_size - 4, per_page * i);
    }
  } else {
    ThrowCorrupt(pager.path(), "usage map type");
  }
  return pages;
}

}  // namespace accessdb
