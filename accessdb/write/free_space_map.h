// Layer: pages and usage maps, write side. The database's free-space map:
// row 0 of page 1, an inline usage map (type byte, start page, bitmap) in
// which a set bit marks a page nobody owns. Microsoft Access allocates from
// it and grows the row as the file grows; we do the same, so that the pages
// of a dropped table are handed out again instead of the file growing.
//
// Pages this map cannot record (beyond the room page 1 has for the row, or
// when the map is of another kind) simply stay unused: a page missing from
// the map is never handed out. A page is only reused when its bit is set and
// it is wiped (all zero bytes, as freePage leaves it); a page Access freed
// keeps its old bytes and is left to Access, so a map that claims a live
// page free can never make us overwrite it.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {
class Pager;
}

namespace accessdb::write {

class FreeSpaceMap {
 public:
  FreeSpaceMap(Pager& pager, const FormatInfo& format) : pager_(pager), format_(format) {}

  // Records `page` as free (growing the row when page 1 has room); false when
  // the map cannot hold it.
  bool markFree(uint32_t page);
  // Records `page` as in use (a no-op when the map does not cover it).
  void markUsed(uint32_t page);
  // True when `page` is marked free and wiped (it may be handed out or cut off).
  bool isFree(uint32_t page);
  // The lowest wiped page marked free, now marked in use; 0 when none. Must
  // run inside a Pager statement.
  uint32_t takeFree();

 private:
  struct Row {
    uint16_t start = 0;     // offset of the type byte on page 1
    uint32_t window = 0;    // first page the bitmap covers
    uint32_t bits = 0;      // pages it covers
  };
  bool locate(Row* row);
  bool grow(Row* row, uint32_t page);
  void setBit(const Row& row, uint32_t page, bool free);

  Pager& pager_;
  FormatInfo format_;
  uint32_t scan_from_ = 0;  // bits below it were found unusable in this statement
};

}  // namespace accessdb::write
