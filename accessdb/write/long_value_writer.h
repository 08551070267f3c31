// Layer: rows and long values, write side. Stores Memo and OLE Object
// values: up to 64 bytes inline in the row, up to one LVAL row on a long
// value page (type 0x01 data page owned by "LVAL"), or a chain of LVAL rows
// each starting with the data pointer of the next. The pages are recorded
// in the column's own usage maps when its TDEF has them.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <map>
#include <vector>

#include "accessdb/database.h"

namespace accessdb::write {

class PageAllocator;

class LongValueWriter {
 public:
  LongValueWriter(PageAllocator& alloc, const TableDef& table) : alloc_(alloc), table_(table) {}

  // Appends the 12-byte long-value field for `bytes` to `out`, with the bytes
  // inline when `inline_room` allows and they are at most 64 bytes.
  void write(const ColumnDef& column, const std::vector<uint8_t>& bytes, size_t inline_room,
             std::vector<uint8_t>& out);

 private:
  // A row of `size` bytes on a long-value page of the column; returns where.
  RowPointer addLvalRow(const ColumnDef& column, const uint8_t* data, size_t size);

  PageAllocator& alloc_;
  const TableDef& table_;
  std::map<uint16_t, uint32_t> current_page_;  // column number -> page being filled
};

}  // namespace accessdb::write
