// Table scan (see table_cursor.h).
#include "accessdb/table/table_cursor.h"

#include <cstring>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/page/data_page.h"

namespace accessdb {

TableScanCursor::TableScanCursor(Pager& pager, const FormatInfo& format,
                                 std::shared_ptr<const TableDef> table, std::vector<uint32_t> pages)
    : pager_(pager), format_(format), table_(std::move(table)), pages_(std::move(pages)),
      decoder_(pager, format) {
  values_.resize(table_->columns.size());
  complex_.resize(table_->columns.size());
  page_.resize(format.page_size);
  overflow_.resize(format.page_size);
}

void TableScanCursor::setComplexText(size_t column_index, std::shared_ptr<const ComplexText> texts) {
  if (column_index < complex_.size()) complex_[column_index] = std::move(texts);
}

bool TableScanCursor::loadPage() {
  while (page_index_ < pages_.size()) {
    const uint32_t pg = pages_[page_index_];
    const uint8_t* p = pager_.page(pg);
    // The usage map may name pages the table no longer owns; only data pages
    // that say they belong to this TDEF hold its rows.
    if (p[0] == page_type::kData && Le32(p + 4) == table_->tdef_page) {
      std::memcpy(page_.data(), p, format_.page_size);
      DataPage dp(page_.data(), format_);
      slot_count_ = dp.rowCount();
      slot_ = 0;
      page_loaded_ = true;
      return true;
    }
    ++page_index_;
  }
  return false;
}

bool TableScanCursor::locateRow(uint16_t slot, const uint8_t** row, size_t* size) {
  DataPage dp(page_.data(), format_);
  RowBounds b;
  if (!dp.bounds(slot, &b)) ThrowCorrupt(pager_.path(), "row slot");
  if (b.deleted) return false;
  if (!b.overflow) {
    *row = page_.data() + b.start;
    *size = size_t(b.end - b.start);
    return true;
  }
  // The slot holds a pointer to the row's data on another page; a moved row
  // may move again, so follow a bounded number of hops.
  if (b.end - b.start < 4) ThrowCorrupt(pager_.path(), "overflow row");
  RowPointer at = RowPointer::fromDataPointer(Le32(page_.data() + b.start));
  for (int hop = 0; hop < 16; ++hop) {
    if (at.page == 0 || at.page >= pager_.pageCount()) ThrowCorrupt(pager_.path(), "overflow pointer");
    const uint8_t* p = pager_.page(at.page);
    if (p[0] != page_type::kData) ThrowCorrupt(pager_.path(), "overflow page");
    std::memcpy(overflow_.data(), p, format_.page_size);
    DataPage op(overflow_.data(), format_);
    RowBounds ob;
    if (!op.bounds(at.row, &ob)) ThrowCorrupt(pager_.path(), "overflow slot");
    // The target slot carries the deleted flag so that a scan of its own
    // page passes over it; reached through the pointer it is the live row.
    if (!ob.overflow) {
      *row = overflow_.data() + ob.start;
      *size = size_t(ob.end - ob.start);
      return true;
    }
    if (ob.end - ob.start < 4) ThrowCorrupt(pager_.path(), "overflow row");
    at = RowPointer::fromDataPointer(Le32(overflow_.data() + ob.start));
  }
  ThrowCorrupt(pager_.path(), "overflow loop");
}

bool TableScanCursor::advance(bool decode) {
  for (;;) {
    if (!page_loaded_ && !loadPage()) return false;
    if (slot_ >= slot_count_) {
      page_loaded_ = false;
      ++page_index_;
      continue;
    }
    const uint16_t slot = slot_++;
    const uint8_t* row = nullptr;
    size_t size = 0;
    if (!locateRow(slot, &row, &size)) continue;
    position_ = {pages_[page_index_], uint8_t(slot)};
    if (!decode) return true;
    if (!layout_.parse(row, size, format_, table_->var_column_count > 0)) ThrowCorrupt(pager_.path(), "row layout");
    const auto& cols = table_->columns;
    for (size_t i = 0; i < cols.size(); ++i) {
      decoder_.decode(layout_, cols[i], values_[i]);
      if (complex_[i] && values_[i].kind == ValueKind::Int) {
        auto it = complex_[i]->find(int32_t(values_[i].integer));
        std::string& text = values_[i].setText();
        if (it != complex_[i]->end()) text = it->second;
      }
    }
    return true;
  }
}

bool TableScanCursor::next() { return advance(true); }
bool TableScanCursor::skip() { return advance(false); }

}  // namespace accessdb
