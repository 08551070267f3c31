// Index pages: the nodes of an index's B-tree as stored in the file, and
// their conversion to and from bytes.
//
// Layer: index pages. Pure functions over page buffers; the tree (index_tree)
// reads and writes pages through the pager.
//
// A page is a leaf (type 04) or an intermediate node (type 03). After a small
// header come a bit mask and the entries. Each entry is a key, the row it
// points to (3-byte page, 1-byte slot, big-endian) and, on node pages, the
// child page (4 bytes, big-endian); the node entry's key and row are those
// of the last entry under that child. Leaves are chained by their previous/
// next page numbers. A node with more than one child keeps its last child in
// the header ("tail") instead of an entry. Entries after the first omit the
// bytes all entries of the page share (the prefix); a set bit in the mask
// marks where each entry ends.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

inline constexpr uint8_t kIndexNodePage = 0x03;
inline constexpr uint8_t kIndexLeafPage = 0x04;

// Byte positions of the page header, which differ between Jet 3 and later.
struct IndexPageLayout {
  uint32_t page_size = 4096;
  uint32_t prev_offset = 12;
  uint32_t next_offset = 16;
  uint32_t tail_offset = 20;
  uint32_t prefix_length_offset = 24;
  uint32_t mask_offset = 27;
  uint32_t mask_size = 453;

  static IndexPageLayout forFormat(const FormatInfo& format);
  uint32_t entriesOffset() const { return mask_offset + mask_size; }
  bool isJet3() const { return page_size == 2048; }
  // The most entry bytes a page can hold (space and mask bits both limit it).
  uint32_t maxEntryBytes() const;
};

struct IndexEntry {
  std::vector<uint8_t> key;
  RowPointer row;
  uint32_t child = 0;  // node pages: the page below

  // Entries sort by key bytes (unsigned, a shorter key before its
  // extensions), then by row page, then by row slot.
  int compare(const IndexEntry& other) const;
  int compare(const std::vector<uint8_t>& other_key, RowPointer other_row) const;
  size_t storedSize(bool leaf) const { return key.size() + (leaf ? 4 : 8); }
};

int CompareKeys(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

struct IndexPage {
  uint32_t number = 0;
  bool leaf = true;
  uint32_t tdef_page = 0;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t tail = 0;   // node pages: the last child, kept out of the entries
  std::vector<IndexEntry> entries;
  uint16_t stored_prefix = 0;  // the shared prefix length the page was read with
};

// Decodes page `number`. Throws AccessError naming the page when the bytes do
// not form a well-formed index page (wrong type, mask past the page, entries
// too short, prefix longer than the first entry).
IndexPage DecodeIndexPage(const uint8_t* bytes, uint32_t number, const IndexPageLayout& layout);

// The bytes the entries take on a page once the common prefix is dropped.
size_t EncodedEntryBytes(const IndexPage& page);
// True when the entries fit on one page.
bool FitsOnPage(const IndexPage& page, const IndexPageLayout& layout);

// Writes the whole page (header, mask, entries, zeros after them) into `out`,
// which holds layout.page_size bytes. Throws when the entries do not fit.
// The shared prefix is the longest one the first and last keys allow, or
// `forced_prefix` when given (it must be common to every stored entry).
void EncodeIndexPage(const IndexPage& page, const IndexPageLayout& layout, uint8_t* out,
                     int forced_prefix = -1);

}  // namespace accessdb
