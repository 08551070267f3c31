// Layer: pages, write side (see data_page_writer.h).
#include "accessdb/write/data_page_writer.h"

#include <cstring>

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

bool RowFits(const uint8_t* page, const Layout& L, size_t size) {
  return size + 2 <= FreeSpace(page) && RowCount(page, L) < kMaxRowsPerPage;
}

uint16_t AddRow(uint8_t* page, const Layout& L, const uint8_t* data, size_t size, uint16_t flags) {
  uint16_t rows = RowCount(page, L);
  uint16_t end = rows == 0 ? uint16_t(L.page_size)
                           : uint16_t((page[L.slots_offset + 2 * (rows - 1)] |
                                       (page[L.slots_offset + 2 * (rows - 1) + 1] << 8)) & 0x1FFF);
  uint16_t start = uint16_t(end - size);
  std::memcpy(page + start, data, size);
  Put16(page + L.slots_offset + 2 * rows, uint16_t(start | flags));
  Put16(page + L.row_count_offset, uint16_t(rows + 1));
  Put16(page + 2, uint16_t(FreeSpace(page) - size - 2));
  return rows;
}

}  // namespace accessdb::write
