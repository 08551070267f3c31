// Row layout (see row_layout.h).
#include "accessdb/record/row_layout.h"

#include "accessdb/format/bytes.h"

namespace accessdb {

uint16_t FixedSize(const ColumnDef& c) {
  switch (c.type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::Complex: return 4;
    case ColumnType::BigInt: return 8;
    case ColumnType::ExtDateTime: return 42;
    default: return c.length;
  }
}

bool RowLayout::parse(const uint8_t* row, size_t size, const FormatInfo& format, bool variable_columns) {
  row_ = row;
  size_ = size;
  const bool jet3 = format.isJet3();
  counter_size_ = jet3 ? 1 : 2;
  if (size < size_t(counter_size_)) return false;
  column_count_ = jet3 ? row[0] : Le16(row);
  const size_t mask_size = (size_t(column_count_) + 7) / 8;
  if (!variable_columns) {
    // A table without variable columns stores [count][fixed][null mask]:
    // no offsets, no end of data, no var count (Jet 3 and Jet 4+ alike).
    if (mask_size + 1 > size) return false;
    null_mask_ = row + size - mask_size;
    var_count_ = 0;
    var_offsets_.assign(1, uint16_t(size - mask_size));
    return true;
  }
  if (mask_size + 2 * size_t(counter_size_) > size) return false;
  null_mask_ = row + size - mask_size;
  const size_t var_count_pos = size - mask_size - counter_size_;
  var_count_ = jet3 ? row[var_count_pos] : Le16(row + var_count_pos);
  var_offsets_.resize(size_t(var_count_) + 1);
  if (!jet3) {
    // Offsets run backwards from just before the var count: entry i, then
    // the end-of-data entry after the last column.
    if (size_t(var_count_ + 1) * 2 > var_count_pos) return false;
    for (size_t i = 0; i <= var_count_; ++i) {
      uint16_t off = Le16(row + var_count_pos - 2 * (i + 1));
      if (off > size) return false;
      var_offsets_[i] = off;
    }
  } else {
    // Jet3: 1-byte offsets plus a jump table holding, for each 256-byte
    // boundary, the number of the first entry that lies beyond it. The table
    // size follows the row length, so its last entry may be a dummy.
    size_t jumps = (size - 1) / 256;
    if (var_count_pos < jumps + var_count_ + 1) return false;
    const size_t table_end = var_count_pos;  // jump table sits just before the var count
    const size_t col_offset_pos = var_count_pos - jumps - 1;  // entry 0 of the offset table
    // A dummy last jump entry still takes its byte; only the count shrinks.
    if ((col_offset_pos - var_count_) / 256 < jumps) --jumps;
    size_t used = 0;
    for (size_t i = 0; i <= var_count_; ++i) {
      while (used < jumps && i == row[table_end - used - 1]) ++used;
      if (col_offset_pos < i) return false;
      size_t off = row[col_offset_pos - i] + used * 256;
      if (off > size) return false;
      var_offsets_[i] = uint16_t(off);
    }
  }
  return true;
}

bool RowLayout::locate(const ColumnDef& c, const uint8_t** data, size_t* length) const {
  if (c.isFixed()) {
    if (c.number >= column_count_) return false;
    const size_t start = size_t(counter_size_) + c.fixed_offset;
    // A calculated column stores its value inside a wrapper of col_len bytes.
    const size_t len = c.isCalculated() ? c.length : FixedSize(c);
    if (start + len > size_) return false;
    *data = row_ + start;
    *length = len;
    return true;
  }
  if (c.var_index >= var_count_) return false;
  const uint16_t a = var_offsets_[c.var_index];
  const uint16_t b = var_offsets_[c.var_index + 1u];
  if (b < a || b > size_) return false;
  *data = row_ + a;
  *length = b - a;
  return true;
}

}  // namespace accessdb
