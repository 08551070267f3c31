// Layer: pages and usage maps, write side. Hands out new pages and takes
// pages back, keeping the database's global page map (page 1, row 0: a bit
// set for each free page) truthful: a page handed out is never left marked
// free, so Microsoft Access will not give it to something else later.
//
// New pages are always appended at the end of the file, as Jackcess does;
// freed pages are marked free for Access to reuse when it compacts or grows.
// Works only inside a Pager statement.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/index/index_maintenance.h"

namespace accessdb {
class Pager;
}

namespace accessdb::write {

class PageAllocator final : public IndexPageAllocator {
 public:
  PageAllocator(Pager& pager, const FormatInfo& format) : pager_(pager), format_(format) {}

  // A new zero-filled page at the end of the file.
  uint32_t newPage();
  // Marks `page` free and wipes its header so that no reader takes it for
  // what it was.
  void freePage(uint32_t page);

  // Index growth (IndexMaintainer): pages recorded in the index's usage map.
  uint32_t allocateIndexPage(const TableDef& table, const RealIndexDef& index) override;
  void releaseIndexPage(const TableDef& table, const RealIndexDef& index, uint32_t page) override;

  Pager& pager() { return pager_; }
  const FormatInfo& format() const { return format_; }

 private:
  void setGlobalBit(uint32_t page, bool free);

  Pager& pager_;
  FormatInfo format_;
};

}  // namespace accessdb::write
