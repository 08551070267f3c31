// Layer: pages, write side (see data_page_writer.h).
#include "accessdb/write/data_page_writer.h"

#include <cstring>

#include "accessdb/error.h"

namespace accessdb::write {

void InitDataPage(uint8_t* page, const Layout& L, const uint8_t owner[4]) {
  std::memset(page, 0, L.page_size);
  page[0] = 0x01;
  page[1] = 0x01;
  Put16(page + 2, uint16_t(L.initial_free_space));
  std::memcpy(page + 4, owner, 4);
}

void InitDataPage(uint8_t* page, const Layout& L, uint32_t owner_tdef) {
  uint8_t owner[4];
  Put32(owner, owner_tdef);
  InitDataPage(page, L, owner);
}

uint16_t FreeSpace(const uint8_t* page) { return uint16_t(page[2] | (page[3] << 8)); }
uint16_t RowCount(const uint8_t* page, const Layout& L) {
  return uint16_t(page[L.row_count_offset] | (page[L.row_count_offset + 1] << 8));
}

namespace {

// Where the rows on the page begin: the start of the last row, or the end of
// the page when there is none.
size_t RowsStart(const uint8_t* page, const Layout& L) {
  const uint16_t rows = RowCount(page, L);
  if (rows == 0) return L.page_size;
  return (page[L.slots_offset + 2 * (rows - 1)] | (page[L.slots_offset + 2 * (rows - 1) + 1] << 8)) & 0x1FFF;
}

}  // namespace

bool RowSlotsSound(const uint8_t* page, const Layout& L) {
  const size_t rows = RowCount(page, L);
  const size_t slots_end = L.slots_offset + 2 * rows;
  if (slots_end > L.page_size || FreeSpace(page) > L.page_size) return false;
  size_t previous = L.page_size;
  for (size_t i = 0; i < rows; ++i) {
    const size_t start = (page[L.slots_offset + 2 * i] | (page[L.slots_offset + 2 * i + 1] << 8)) & 0x1FFF;
    if (start < slots_end || start > previous) return false;
    previous = start;
  }
  return true;
}

bool RowFits(const uint8_t* page, const Layout& L, size_t size) {
  const size_t rows = RowCount(page, L);
  return size + 2 <= FreeSpace(page) && rows < kMaxRowsPerPage &&
         L.slots_offset + 2 * (rows + 1) + size <= RowsStart(page, L);
}

uint16_t AddRow(uint8_t* page, const Layout& L, const uint8_t* data, size_t size, uint16_t flags) {
  uint16_t rows = RowCount(page, L);
  const size_t end = RowsStart(page, L);
  // Callers take a page only after RowFits; this guards the page buffer.
  if (end > L.page_size || L.slots_offset + 2 * (size_t(rows) + 1) + size > end)
    throw AccessError("Unrecognized database format.", -1610);
  uint16_t start = uint16_t(end - size);
  std::memcpy(page + start, data, size);
  Put16(page + L.slots_offset + 2 * rows, uint16_t(start | flags));
  Put16(page + L.row_count_offset, uint16_t(rows + 1));
  Put16(page + 2, uint16_t(FreeSpace(page) - size - 2));
  return rows;
}

}  // namespace accessdb::write
