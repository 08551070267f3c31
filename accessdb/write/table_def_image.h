// Layer: tables, write side. A table definition taken apart into its
// blocks so that indexes can be added to, or taken out of, a table that
// already exists: Access keeps the index blocks between the columns and
// the long-value usage maps, so adding one shifts everything after it and
// may make the definition outgrow its pages.
//
// Blocks the image does not change (header, column entries and names, the
// long-value usage maps) are kept byte for byte, unknown fields included;
// only the counts in the header and the length at byte 8 are rewritten.
// Writing reuses the definition's pages, adds pages when it grows and
// frees the ones it no longer needs, inside the caller's Pager statement.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb::write {

class PageAllocator;

// A real index block as Access writes it: the columns (number, ascending),
// the usage-map row, the root page and the flags (index_flag, plus 0x80,
// which Access 2000 and later set on every index).
struct RealIndexBlock {
  std::vector<IndexColumn> columns;
  RowPointer usage_map;
  uint32_t first_page = 0;
  uint8_t flags = 0;
  uint32_t entry_count = 0;  // unique keys, as the count block keeps it
  // The stored blocks of an index read from the file (unknown fields kept);
  // empty for a new one.
  std::vector<uint8_t> kept_count, kept_block;
};

// A logical index entry with its name.
struct LogicalIndexBlock {
  std::string name;
  uint32_t number = 0;
  uint32_t real_index = 0;
  uint8_t type = 0;            // 1 primary key, 2 foreign key
  uint8_t rel_table_type = 0;  // foreign key: 1 on the referenced side, 2 on the referencing side
  int32_t rel_index = -1;
  uint32_t rel_table_page = 0;
  uint8_t cascade_updates = 0;
  uint8_t cascade_deletes = 0;
  std::vector<uint8_t> kept_block;  // as stored; empty for a new one
};

// Access sets this bit on every index of an Access 2000 and later file.
inline constexpr uint8_t kIndexFlagAlwaysSet = 0x80;
// Cascade bytes Access writes on a logical index that is not a foreign key.
inline constexpr uint8_t kNoRelationshipCascade = 0x04;

class TableDefImage {
 public:
  // Reads and takes apart the definition at `tdef_page`; throws the format
  // error when its blocks do not fit its bytes.
  TableDefImage(PageAllocator& alloc, uint32_t tdef_page);

  std::vector<RealIndexBlock> real;
  std::vector<LogicalIndexBlock> logical;

  uint32_t tdefPage() const { return tdef_page_; }

  // Writes the definition back (logical entries in name order, as Access
  // keeps them), growing or shrinking its chain of pages.
  void write(PageAllocator& alloc);

 private:
  std::vector<uint8_t> encode(const FormatInfo& f) const;

  uint32_t tdef_page_;
  std::vector<uint8_t> header_;          // up to the real-index count blocks
  std::vector<uint8_t> columns_;         // column entries and names, verbatim
  std::vector<uint8_t> trailer_;         // long-value usage maps and the terminator
};

// Appends a column, index or table name as the TDEF stores it: UCS-2 behind
// a 2-byte length (Jet 4 and later), code-page bytes behind a 1-byte length
// (Jet 3). Throws Access's error for a name Jet 3 cannot hold.
void AppendTableDefName(std::vector<uint8_t>& b, const FormatInfo& f, const std::string& name);

}  // namespace accessdb::write
