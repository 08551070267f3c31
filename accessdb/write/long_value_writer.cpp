// Layer: rows and long values, write side (see long_value_writer.h).
#include "accessdb/write/long_value_writer.h"

#include <algorithm>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/write/data_page_writer.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {
namespace {

constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSingleRow = 0x40000000u;
constexpr size_t kMaxInline = 64;

void AppendField(std::vector<uint8_t>& out, uint32_t length_and_kind, uint32_t data_pointer) {
  uint8_t h[12] = {};
  Put32(h, length_and_kind);
  Put32(h + 4, data_pointer);
  out.insert(out.end(), h, h + 12);
}

}  // namespace

RowPointer LongValueWriter::addLvalRow(const ColumnDef& column, const uint8_t* data, size_t size) {
  const Layout L = Layout::of(alloc_.format());
  Pager& pager = alloc_.pager();
  const ColumnUsageMaps* maps = nullptr;
  for (const auto& m : table_.column_usage_maps)
    if (m.column_number == column.number) maps = &m;

  uint32_t page = 0;
  auto it = current_page_.find(column.number);
  if (it != current_page_.end()) page = it->second;
  if (page == 0 && maps && !maps->owned_pages.isNull()) {
    uint32_t last = UsageMapLast(alloc_, maps->owned_pages);
    if (last != 0 && last < pager.pageCount() && !maps->free_pages.isNull() &&
        UsageMapContains(alloc_, maps->free_pages, last)) {
      const uint8_t* p = pager.page(last);
      if (p[0] == 0x01 && std::equal(p + 4, p + 8, kLvalOwner)) {
        if (!RowSlotsSound(p, L)) ThrowCorrupt(pager.path(), "row slots");
        page = last;
      }
    }
  }
  if (page != 0 && !RowFits(pager.page(page), L, size)) {
    if (maps && !maps->free_pages.isNull()) UsageMapRemove(alloc_, maps->free_pages, page);
    page = 0;
  }
  if (page == 0) {
    page = alloc_.newPage();
    InitDataPage(pager.pageForWrite(page), L, kLvalOwner);
    if (maps && !maps->owned_pages.isNull()) UsageMapAdd(alloc_, maps->owned_pages, page);
    if (maps && !maps->free_pages.isNull()) UsageMapAdd(alloc_, maps->free_pages, page, MapKind::FreeSpaceHint);
  }
  current_page_[column.number] = page;
  uint16_t row = AddRow(pager.pageForWrite(page), L, data, size);
  return {page, uint8_t(row)};
}

void LongValueWriter::write(const ColumnDef& column, const std::vector<uint8_t>& bytes, size_t inline_room,
                            std::vector<uint8_t>& out) {
  const Layout L = Layout::of(alloc_.format());
  const size_t max_row = L.page_size - 20;  // one LVAL row on an otherwise empty page
  const uint32_t length = uint32_t(bytes.size());
  if (bytes.size() <= kMaxInline && bytes.size() + 12 <= inline_room) {
    AppendField(out, length | kInline, 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  if (bytes.size() <= max_row) {
    RowPointer at = addLvalRow(column, bytes.data(), bytes.size());
    AppendField(out, length | kSingleRow, at.dataPointer());
    return;
  }
  // A chain: written back to front so that each row knows its successor.
  const size_t chunk = max_row - 4;
  size_t pieces = (bytes.size() + chunk - 1) / chunk;
  uint32_t next = 0;
  std::vector<uint8_t> row;
  for (size_t i = pieces; i-- > 0;) {
    size_t from = i * chunk, n = std::min(chunk, bytes.size() - from);
    row.assign(4, 0);
    Put32(row.data(), next);
    row.insert(row.end(), bytes.begin() + long(from), bytes.begin() + long(from + n));
    current_page_.erase(column.number);  // every piece on a page of its own
    next = addLvalRow(column, row.data(), row.size()).dataPointer();
  }
  AppendField(out, length, next);
}

}  // namespace accessdb::write
