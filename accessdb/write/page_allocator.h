// Layer: pages and usage maps, write side. Hands out new pages and takes
// pages back through the database's free-space map (free_space_map.h): a
// page handed out is never left marked free, so Microsoft Access will not
// give it to something else later, and a freed page is wiped and marked
// free. New pages come from the free-space map first and only then from the
// end of the file, so dropping and rewriting tables does not grow the file.
// Before it first makes the file longer it refuses a file whose usage maps
// mark pages past the end (usage_map_extent_guard.h).
// Works only inside a Pager statement.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/write/free_space_map.h"

namespace accessdb {
class Pager;
}

namespace accessdb::write {

class PageAllocator final : public IndexPageAllocator {
 public:
  PageAllocator(Pager& pager, const FormatInfo& format)
      : pager_(pager), format_(format), free_map_(pager, format) {}

  // A zero-filled page nobody owns: a freed one, else a new one at the end.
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
  Pager& pager_;
  FormatInfo format_;
  FreeSpaceMap free_map_;
  bool extent_checked_ = false;  // no usage map marks pages past the end (asked before the first append)
};

}  // namespace accessdb::write
