// The table scan: data pages in usage-map order, rows by slot.
//
// Layer: table. Copies each data page out of the Pager before decoding it
// (long values and overflow rows read other pages, which may evict the
// page from the Pager's cache), parses rows with RowLayout and decodes
// columns with ColumnDecoder into Values that are reused row after row.
#pragma once

#include "accessdb/internal.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/record/column_decoder.h"
#include "accessdb/record/row_layout.h"

namespace accessdb {

class Pager;

// Turns a complex column's id into its readable text (built per cursor).
using ComplexText = std::unordered_map<int32_t, std::string>;

class TableScanCursor final : public TableCursor {
 public:
  TableScanCursor(Pager& pager, const FormatInfo& format, std::shared_ptr<const TableDef> table,
                  std::vector<uint32_t> pages);

  // Complex column `column_index` reads as text from `texts` (ids without
  // an entry read as empty text).
  void setComplexText(size_t column_index, std::shared_ptr<const ComplexText> texts);

  bool next() override;
  const std::vector<Value>& row() const override { return values_; }
  RowPointer position() const override { return position_; }

  // Advances without decoding values (counting rows).
  bool skip();

 private:
  bool advance(bool decode);
  bool loadPage();
  // Resolves the row at slot `slot` of the loaded page, following overflow
  // pointers; false for rows that are not live rows of this table.
  bool locateRow(uint16_t slot, const uint8_t** row, size_t* size);

  Pager& pager_;
  const FormatInfo& format_;
  std::shared_ptr<const TableDef> table_;
  std::vector<uint32_t> pages_;
  size_t page_index_ = 0;
  bool page_loaded_ = false;
  uint16_t slot_ = 0;
  uint16_t slot_count_ = 0;
  std::vector<uint8_t> page_;      // copy of the current data page
  std::vector<uint8_t> overflow_;  // copy of the page an overflow row points to
  RowLayout layout_;
  ColumnDecoder decoder_;
  std::vector<Value> values_;
  std::vector<std::shared_ptr<const ComplexText>> complex_;
  RowPointer position_;
};

}  // namespace accessdb
