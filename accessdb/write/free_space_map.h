// Layer: pages and usage maps, write side. The database's free-space map:
// row 0 of page 1, a usage map in which a set bit marks a page nobody owns.
// Microsoft Access allocates from it and keeps it as the file grows; we do
// the same, so that the pages of a dropped table are handed out again
// instead of the file growing.
//
// The map starts inline (type byte, start page, bitmap) and grows with the
// file while page 1 has room (about 31 000 pages with 4 KB pages). When it
// cannot cover a freed page any more it becomes a reference map, as Access's
// own large files have it: the row then holds the numbers of usage-map pages
// (type 0x05), each a bitmap of (page size - 4) * 8 pages, enough of them for
// a 2 GB file. A usage-map page is made of a page being freed.
//
// A page missing from the map is never handed out. A page is only reused
// when its bit is set and it is wiped (all zero bytes, as freePage leaves
// it); a page Access freed keeps its old bytes and is left to Access, so a
// map that claims a live page free can never make us overwrite it.
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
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

  // Records `page` as free (growing the map, or turning it into a reference
  // map, when it does not reach the page yet); false when the map cannot
  // hold it (an unknown map, or no room left on page 1). A reference map
  // that points at anything but a usage-map page is damage: every call
  // that reaches it throws the corrupt-database error.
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
    uint16_t start = 0;      // offset of the type byte on page 1
    uint16_t size = 0;       // bytes of the row (it ends at the end of page 1)
    bool reference = false;  // type 1: the row lists usage-map pages
    uint32_t window = 0;     // inline: first page the bitmap covers
    uint32_t bits = 0;       // inline: pages the bitmap covers
    uint32_t slots() const { return (size - 1u) / 4u; }
  };
  // Where the bit of one page lives.
  struct Bit {
    uint32_t page = 0;  // page 1, or a usage-map page
    size_t at = 0;      // byte offset on that page
    uint8_t mask = 0;
  };

  bool locate(Row* row);
  bool grow(Row* row, uint32_t need_bytes, uint32_t want_bytes);
  // The bit recording `page`, when the map has one.
  bool find(const Row& row, uint32_t page, Bit* bit);
  // Reference maps: the usage-map page of `slot` (0 when none); a pointer
  // to anything but a usage-map page is refused as damage.
  uint32_t mapPage(const Row& row, uint32_t slot);
  void makeMapPage(const Row& row, uint32_t slot, uint32_t page);
  bool toReference(Row* row);
  bool setFree(const Row& row, uint32_t page);
  void setBit(const Bit& bit, bool free);
  uint32_t pagesPerMapPage() const { return (format_.page_size - 4) * 8; }

  Pager& pager_;
  FormatInfo format_;
  uint32_t scan_from_ = 0;  // pages below it were found unusable in this statement
};

}  // namespace accessdb::write
