// Data pages: the page header and its row slots.
//
// Layer: page. A data page (type 0x01) holds rows packed from its end towards
// its header; slot i gives the start of row i, and row i ends where row i-1
// starts (row 0 ends at the end of the page). A slot's top bits flag a
// deleted row (0x8000) and an overflow row (0x4000: the row holds only a
// 4-byte pointer to where its data now lives). Long-value pages use the
// same layout with "LVAL" in place of the owning TDEF page.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/bytes.h"

namespace accessdb {

namespace page_type {
inline constexpr uint8_t kHeader = 0x00;
inline constexpr uint8_t kData = 0x01;
inline constexpr uint8_t kTableDef = 0x02;
inline constexpr uint8_t kIndexNode = 0x03;
inline constexpr uint8_t kIndexLeaf = 0x04;
inline constexpr uint8_t kUsageMap = 0x05;
}  // namespace page_type

namespace row_slot {
inline constexpr uint16_t kDeleted = 0x8000;
inline constexpr uint16_t kOverflow = 0x4000;
inline constexpr uint16_t kOffsetMask = 0x1FFF;
}  // namespace row_slot

// A row's byte range on its page, [start, end).
struct RowBounds {
  uint16_t start = 0;
  uint16_t end = 0;
  bool deleted = false;
  bool overflow = false;
};

// Reads the slots of one data page. Construct only for a page whose first
// byte is page_type::kData.
class DataPage {
 public:
  DataPage(const uint8_t* page, const FormatInfo& format)
      : page_(page), size_(format.page_size), jet3_(format.isJet3()) {}

  uint32_t owner() const { return Le32(page_ + 4); }  // TDEF page, or "LVAL"
  uint16_t freeSpace() const { return Le16(page_ + 2); }
  uint16_t rowCount() const {
    uint16_t n = Le16(page_ + (jet3_ ? 8 : 12));
    uint16_t max = uint16_t((size_ - slotsStart()) / 2);
    return n > max ? max : n;
  }
  uint16_t slot(uint16_t row) const { return Le16(page_ + slotsStart() + 2 * row); }

  // Bounds of row `row`; false when the slot is out of the page (damage).
  bool bounds(uint16_t row, RowBounds* out) const {
    if (row >= rowCount()) return false;
    const uint16_t s = slot(row);
    const uint32_t start = s & row_slot::kOffsetMask;
    uint32_t end = size_;
    if (row > 0) end = slot(uint16_t(row - 1)) & row_slot::kOffsetMask;
    out->deleted = s & row_slot::kDeleted;
    out->overflow = s & row_slot::kOverflow;
    if (start < slotsStart() + 2u * rowCount() || start > end || end > size_) return false;
    out->start = uint16_t(start);
    out->end = uint16_t(end);
    return true;
  }
  const uint8_t* bytes() const { return page_; }

  uint32_t slotsStart() const { return jet3_ ? 10 : 14; }

 private:
  const uint8_t* page_;
  uint32_t size_;
  bool jet3_;
};

}  // namespace accessdb
