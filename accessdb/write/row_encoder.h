// Layer: rows, write side. Builds the stored bytes of one row from its
// values, the mirror of record/row_layout.h: column count, fixed part (each
// fixed column at its offset, room kept for null ones), variable part, then
// the end-of-data offset, the variable offsets in reverse, their count and
// the null mask (a set bit means "holds a value"; Yes/No keep their value
// there). Long values go through the LongValueWriter first.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/value.h"

namespace accessdb::write {

class LongValueWriter;

// Encodes rows of one table. The column order, null-mask size and
// variable-column table are worked out once; encode() reuses its buffers,
// so appending many rows allocates nothing per row.
class RowEncoder {
 public:
  RowEncoder(const TableDef& table, const FormatInfo& format);
  // `values` holds one Value per column of `table.columns`, already of the
  // column's kind (the SQL layer converts). Throws AccessError when the row
  // is too large for a page ("Record is too large.").
  void encode(const std::vector<Value>& values, LongValueWriter& long_values, std::vector<uint8_t>& out);

 private:
  // Jet 3 text: the column's own code page, else the file's.
  uint16_t codePage(const ColumnDef& c) const { return c.code_page ? c.code_page : format_.code_page; }

  const TableDef& table_;
  FormatInfo format_;
  bool jet3_;
  uint16_t max_cols_ = 0;
  size_t mask_bytes_ = 0;
  uint16_t var_slots_ = 0;
  size_t trailer_ = 0;
  std::vector<size_t> fixed_;          // columns stored in the fixed part
  size_t fixed_bytes_ = 0;             // the fixed part's length (every fixed column keeps its room)
  std::vector<size_t> vars_;           // variable columns in var-index order
  std::vector<uint8_t> mask_;
  std::vector<uint16_t> offsets_;
  std::vector<uint8_t> text_;
};

// One row without keeping an encoder (tests, single statements).
void EncodeRow(const TableDef& table, const FormatInfo& format, const std::vector<Value>& values,
               LongValueWriter& long_values, std::vector<uint8_t>& out);

// Text as a Jet 4 / ACE column stores it: UCS-2LE, or Access's Unicode
// compression (FF FE, then one byte per character) when allowed and every
// character is in U+0001..U+00FF.
void EncodeJet4Text(const std::string& utf8, bool compress, std::vector<uint8_t>& out);
// UTF-16LE, as Jet 4 and later store names in a TDEF (Jet 3 stores code-page
// bytes: see code_page_text.h).
void EncodeUcs2(const std::string& utf8, std::vector<uint8_t>& out);

}  // namespace accessdb::write
