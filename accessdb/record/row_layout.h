// The layout of one stored row: column count, fixed part, variable part with
// its offset table, null mask.
//
// Layer: record. Jet4+ rows:  [count:2][fixed][var data][eod:2 ... var offsets
// reversed][var count:2][null mask]; a table without variable columns keeps
// only [count:2][fixed][null mask]. Jet3 rows use 1-byte counters and
// offsets, and a jump table (one byte per 256 bytes of row) supplies the high
// part of each offset. A bit set in the null mask means "not null"; Yes/No
// columns keep their value in that bit.
//
// RowLayout::parse never reads outside the row: a row whose counters do not
// fit its bytes is reported as damaged.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

class RowLayout {
 public:
  // Parses `row` (size bytes). Returns false when the row is inconsistent.
  // `variable_columns`: whether the table has any (its TDEF count is not
  // 0); a row of a table without them stores no offset table, no end of
  // data and no var count at all.
  bool parse(const uint8_t* row, size_t size, const FormatInfo& format, bool variable_columns = true);

  uint16_t columnCount() const { return column_count_; }
  // Whether column number `n` holds a value (its null-mask bit is set).
  bool notNull(uint16_t n) const {
    if (n >= column_count_) return false;
    return (null_mask_[n >> 3] >> (n & 7)) & 1;
  }
  // Locates a column's stored bytes. False when the column is absent from
  // this row (added after the row was written) or its bytes are out of range.
  bool locate(const ColumnDef& column, const uint8_t** data, size_t* length) const;

  const uint8_t* row() const { return row_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* row_ = nullptr;
  size_t size_ = 0;
  int counter_size_ = 2;
  uint16_t column_count_ = 0;
  const uint8_t* null_mask_ = nullptr;
  uint16_t var_count_ = 0;
  std::vector<uint16_t> var_offsets_;  // var_count_ + 1 entries (last = end of var data)
};

// Stored size of a fixed column of this type (0 for types that are never
// fixed, Yes/No included: it lives in the null mask).
uint16_t FixedSize(const ColumnDef& column);

}  // namespace accessdb
