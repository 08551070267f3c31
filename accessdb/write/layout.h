// Layer: pages and usage maps, write side. Where the stored structures keep
// their fields, per file version, for the code that builds them: data pages,
// table definitions, usage-map rows. Jet 3 (Access 97) uses 2 KB pages and
// one-byte row counters; Jet 4 and every ACE version share one layout.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <cstring>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb::write {

struct Layout {
  uint32_t page_size;
  uint32_t row_count_offset;    // data page: number of row slots
  uint32_t slots_offset;        // data page: first row slot
  uint32_t max_row_size;
  uint32_t initial_free_space;  // data page with no rows
  uint32_t usage_map_bytes;     // bitmap bytes of an inline usage-map row
  uint32_t tdef_rows_offset;    // TDEF: number of rows
  uint32_t tdef_autonumber_offset;
  uint32_t tdef_complex_autonumber_offset;  // 0 when the version has none
  uint32_t tdef_header_size;    // up to the real-index count blocks
  uint32_t real_index_block;    // size of one real-index count block
  uint32_t column_block;        // size of one column entry
  int counter_size;             // row column count / var offsets

  static Layout of(const FormatInfo& f) {
    if (f.isJet3()) return {2048, 8, 10, 2012, 2048 - 14, 128, 12, 16, 0, 43, 8, 18, 1};
    return {f.page_size, 12, 14, 4060, f.page_size - 14, 64, 16, 20, f.isAce() ? 28u : 0u, 63, 12, 25, 2};
  }
  uint32_t usageMapRowSize() const { return 5 + usage_map_bytes; }
  // Pages one usage-map page (type 0x05) covers.
  uint32_t pagesPerMapPage() const { return (page_size - 4) * 8; }
};

inline constexpr uint32_t kMaxRowsPerPage = 255;
inline constexpr uint8_t kLvalOwner[4] = {'L', 'V', 'A', 'L'};
inline constexpr int32_t kTableMagic = 1625;  // the constant every TDEF and column entry carries

inline void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void Put24(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); }
inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace accessdb::write
