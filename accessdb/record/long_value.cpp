// Long values (see long_value.h).
#include "accessdb/record/long_value.h"

#include <algorithm>
#include <cstring>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"

namespace accessdb {

namespace {

// The bytes of one LVAL row, appended to `out` (skipping `skip` leading
// bytes, at most `limit` bytes); returns the next pointer for chained rows.
uint32_t AppendLvalRow(Pager& pager, const FormatInfo& format, RowPointer at, bool chained,
                       size_t limit, std::vector<uint8_t>& out) {
  if (at.page == 0 || at.page >= pager.pageCount()) ThrowCorrupt(pager.path(), "long value pointer");
  const uint8_t* p = pager.page(at.page);
  if (p[0] != page_type::kData) ThrowCorrupt(pager.path(), "long value page");
  DataPage dp(p, format);
  RowBounds b;
  if (!dp.bounds(at.row, &b) || b.deleted) ThrowCorrupt(pager.path(), "long value row");
  const uint8_t* row = p + b.start;
  size_t len = size_t(b.end - b.start);
  uint32_t next = 0;
  if (chained) {
    if (len < 4) ThrowCorrupt(pager.path(), "long value chain");
    next = Le32(row);
    row += 4;
    len -= 4;
  }
  len = std::min(len, limit);
  out.insert(out.end(), row, row + len);
  return next;
}

}  // namespace

void ReadLongValue(Pager& pager, const FormatInfo& format, const uint8_t* field, size_t length,
                   std::vector<uint8_t>& out) {
  if (length < 12) {
    // Some writers leave a short field for an empty value.
    return;
  }
  const uint32_t word = Le32(field);
  const uint32_t total = word & 0x3FFFFFFFu;
  const uint8_t kind = uint8_t(word >> 24) & 0xC0;
  const RowPointer first = RowPointer::fromDataPointer(Le32(field + 4));
  if (kind == 0x80) {
    const size_t n = std::min<size_t>(total, length - 12);
    out.insert(out.end(), field + 12, field + 12 + n);
    return;
  }
  if (total == 0) return;
  if (kind == 0x40) {
    AppendLvalRow(pager, format, first, false, total, out);
    return;
  }
  // Chain: every row of a sound chain adds at least one byte and there is at
  // most one row per slot of the file, which bounds a looping chain.
  const size_t start = out.size();
  RowPointer at = first;
  uint64_t hops = 0;
  const uint64_t max_hops = std::min<uint64_t>(uint64_t(pager.pageCount()) * 256u, uint64_t(total) + 1);
  while (!at.isNull() && out.size() - start < total) {
    if (++hops > max_hops) ThrowCorrupt(pager.path(), "long value loop");
    const size_t remaining = total - (out.size() - start);
    at = RowPointer::fromDataPointer(AppendLvalRow(pager, format, at, true, remaining, out));
  }
}

}  // namespace accessdb
