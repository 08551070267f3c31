// Layer: rows, write side (see table_writer.h).
#include "accessdb/write/table_writer.h"

#include <cstring>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/write/data_page_writer.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/row_encoder.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {

TableWriter::TableWriter(PageAllocator& alloc, std::shared_ptr<const TableDef> table, IndexMaintainer* indexes)
    : alloc_(alloc), table_(std::move(table)), indexes_(indexes), long_values_(alloc, *table_), encoder_(*table_, alloc.format()) {
  const Layout L = Layout::of(alloc_.format());
  // The TDEF keeps the last AutoNumber handed out.
  last_autonumber_ = Le32(alloc_.pager().page(table_->tdef_page) + L.tdef_autonumber_offset);
  has_indexes_ = !table_->real_indexes.empty();
  if (ForeignKeyGuard::Needed(*table_)) foreign_keys_ = std::make_unique<ForeignKeyGuard>(alloc_, *table_);
}

uint32_t TableWriter::pageWithRoom(size_t row_size) {
  const Layout L = Layout::of(alloc_.format());
  Pager& pager = alloc_.pager();
  if (current_page_ == 0 && !table_->owned_pages.isNull()) {
    uint32_t last = UsageMapLast(alloc_, table_->owned_pages);
    if (last != 0 && last < pager.pageCount()) {
      const uint8_t* p = pager.page(last);
      bool hinted = table_->free_pages.isNull() || UsageMapContains(alloc_, table_->free_pages, last);
      if (p[0] == 0x01 && Le32(p + 4) == table_->tdef_page && hinted) {
        if (!RowSlotsSound(p, L)) ThrowCorrupt(pager.path(), "row slots");
        current_page_ = last;
      }
    }
  }
  if (current_page_ != 0 && RowFits(pager.page(current_page_), L, row_size)) return current_page_;
  if (current_page_ != 0 && !table_->free_pages.isNull())
    UsageMapRemove(alloc_, table_->free_pages, current_page_);
  current_page_ = alloc_.newPage();
  InitDataPage(pager.pageForWrite(current_page_), L, table_->tdef_page);
  if (!table_->owned_pages.isNull()) UsageMapAdd(alloc_, table_->owned_pages, current_page_);
  if (!table_->free_pages.isNull())
    UsageMapAdd(alloc_, table_->free_pages, current_page_, MapKind::FreeSpaceHint);
  return current_page_;
}

RowPointer TableWriter::insert(std::vector<Value>& values) {
  for (size_t i = 0; i < table_->columns.size(); ++i) {
    const ColumnDef& c = table_->columns[i];
    if (!(c.flags & column_flag::kAutoLong) || c.type != ColumnType::Long) continue;
    if (values[i].isNull()) {
      values[i].setInt(int64_t(++last_autonumber_));
    } else if (values[i].integer > 0 && uint32_t(values[i].integer) > last_autonumber_) {
      last_autonumber_ = uint32_t(values[i].integer);
    }
  }
  if (foreign_keys_ && indexes_) foreign_keys_->check(*indexes_, values);
  encoder_.encode(values, long_values_, row_bytes_);
  const Layout L = Layout::of(alloc_.format());
  uint32_t page = pageWithRoom(row_bytes_.size());
  uint16_t slot = AddRow(alloc_.pager().pageForWrite(page), L, row_bytes_.data(), row_bytes_.size());
  RowPointer where{page, uint8_t(slot)};
  if (has_indexes_) {
    if (!indexes_) throw AccessError("Operation is not supported for this type of object.", -3251);
    indexes_->addRow(*table_, values, where);
  }
  ++added_;
  return where;
}

void TableWriter::finish() {
  const Layout L = Layout::of(alloc_.format());
  uint8_t* tdef = alloc_.pager().pageForWrite(table_->tdef_page);
  Put32(tdef + L.tdef_rows_offset, Le32(tdef + L.tdef_rows_offset) + uint32_t(added_));
  Put32(tdef + L.tdef_autonumber_offset, last_autonumber_);
  added_ = 0;
}

}  // namespace accessdb::write
