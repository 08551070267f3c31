// Index page encoding and decoding. Header fields are little-endian, entry
// fields big-endian (so that keys compare as plain bytes).
#include "accessdb/index/index_page.h"

#include <algorithm>
#include <cstring>

namespace accessdb {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void PutLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

[[noreturn]] void Malformed(uint32_t number, const std::string& what) {
  throw AccessError("Index page " + std::to_string(number) + " is damaged: " + what + ".");
}

size_t CommonPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The entry as stored: key, row pointer, child.
void SerializeEntry(const IndexEntry& e, bool leaf, std::vector<uint8_t>& out) {
  out.insert(out.end(), e.key.begin(), e.key.end());
  out.push_back(uint8_t(e.row.page >> 16));
  out.push_back(uint8_t(e.row.page >> 8));
  out.push_back(uint8_t(e.row.page));
  out.push_back(e.row.row);
  if (!leaf) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(e.child >> (8 * i)));
  }
}

// The prefix the page's entries share: that of the first and last keys
// (sorted order makes it common to all of them).
size_t PagePrefix(const IndexPage& page) {
  if (page.entries.size() < 2) return 0;
  return CommonPrefix(page.entries.front().key, page.entries.back().key);
}

}  // namespace

IndexPageLayout IndexPageLayout::forFormat(const FormatInfo& format) {
  IndexPageLayout l;
  l.page_size = format.page_size;
  if (format.isJet3()) {
    l.prev_offset = 8;
    l.next_offset = 12;
    l.tail_offset = 16;
    l.prefix_length_offset = 20;
    l.mask_offset = 22;
    l.mask_size = 226;
  }
  return l;
}

uint32_t IndexPageLayout::maxEntryBytes() const {
  // The last mask bit must still fall inside the mask.
  return std::min(page_size - entriesOffset(), mask_size * 8 - 1);
}

int CompareKeys(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int IndexEntry::compare(const std::vector<uint8_t>& other_key, RowPointer other_row) const {
  int c = CompareKeys(key, other_key);
  if (c != 0) return c;
  if (row.page != other_row.page) return row.page < other_row.page ? -1 : 1;
  if (row.row != other_row.row) return row.row < other_row.row ? -1 : 1;
  return 0;
}

int IndexEntry::compare(const IndexEntry& other) const { return compare(other.key, other.row); }

IndexPage DecodeIndexPage(const uint8_t* bytes, uint32_t number, const IndexPageLayout& layout) {
  IndexPage page;
  page.number = number;
  if (bytes[0] == kIndexLeafPage) {
    page.leaf = true;
  } else if (bytes[0] == kIndexNodePage) {
    page.leaf = false;
  } else {
    Malformed(number, "not an index page (type " + std::to_string(bytes[0]) + ")");
  }
  page.tdef_page = Le32(bytes + 4);
  page.prev = Le32(bytes + layout.prev_offset);
  page.next = Le32(bytes + layout.next_offset);
  page.tail = Le32(bytes + layout.tail_offset);
  size_t prefix_len = Le16(bytes + layout.prefix_length_offset);
  size_t trailer = page.leaf ? 4 : 8;
  const uint8_t* mask = bytes + layout.mask_offset;
  const uint8_t* data = bytes + layout.entriesOffset();
  size_t data_room = layout.page_size - layout.entriesOffset();
  size_t start = 0;
  std::vector<uint8_t> prefix;
  std::vector<uint8_t> full;
  for (uint32_t i = 0; i < layout.mask_size; ++i) {
    if (mask[i] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask[i] & (1 << bit))) continue;
      size_t end = size_t(i) * 8 + bit;
      if (end > data_room) Malformed(number, "an entry runs past the end of the page");
      if (end <= start) Malformed(number, "an empty entry");
      full.clear();
      if (!page.entries.empty()) full.insert(full.end(), prefix.begin(), prefix.end());
      full.insert(full.end(), data + start, data + end);
      if (page.entries.empty()) {
        if (prefix_len > full.size()) Malformed(number, "the shared prefix is longer than the first entry");
        prefix.assign(full.begin(), full.begin() + prefix_len);
      }
      if (full.size() < trailer) Malformed(number, "an entry is too short");
      IndexEntry e;
      size_t key_len = full.size() - trailer;
      e.key.assign(full.begin(), full.begin() + key_len);
      const uint8_t* t = full.data() + key_len;
      e.row.page = uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
      e.row.row = t[3];
      if (!page.leaf) e.child = uint32_t(t[4]) << 24 | uint32_t(t[5]) << 16 | uint32_t(t[6]) << 8 | t[7];
      page.entries.push_back(std::move(e));
      start = end;
    }
  }
  if (page.entries.empty() && prefix_len != 0) Malformed(number, "a prefix on an empty page");
  page.stored_prefix = uint16_t(prefix_len);
  return page;
}

size_t EncodedEntryBytes(const IndexPage& page) {
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.storedSize(page.leaf);
  size_t prefix = PagePrefix(page);
  if (!page.entries.empty()) total -= prefix * (page.entries.size() - 1);
  return total;
}

bool FitsOnPage(const IndexPage& page, const IndexPageLayout& layout) {
  return EncodedEntryBytes(page) <= layout.maxEntryBytes();
}

void EncodeIndexPage(const IndexPage& page, const IndexPageLayout& layout, uint8_t* out, int forced_prefix) {
  std::memset(out, 0, layout.page_size);
  out[0] = page.leaf ? kIndexLeafPage : kIndexNodePage;
  out[1] = 0x01;
  PutLe32(out + 4, page.tdef_page);
  PutLe32(out + layout.prev_offset, page.prev);
  PutLe32(out + layout.next_offset, page.next);
  PutLe32(out + layout.tail_offset, page.tail);
  size_t prefix = PagePrefix(page);
  std::vector<uint8_t> stored;
  if (forced_prefix >= 0) {
    prefix = size_t(forced_prefix);
    std::vector<uint8_t> first;
    for (const IndexEntry& e : page.entries) {
      stored.clear();
      SerializeEntry(e, page.leaf, stored);
      if (first.empty()) first = stored;
      if (stored.size() < prefix || !std::equal(first.begin(), first.begin() + prefix, stored.begin()))
        throw AccessError("Index page " + std::to_string(page.number) + ": the prefix is not shared.");
    }
    if (page.entries.empty()) prefix = 0;
  }
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.storedSize(page.leaf);
  if (!page.entries.empty()) total -= prefix * (page.entries.size() - 1);
  if (total > layout.maxEntryBytes())
    throw AccessError("Index page " + std::to_string(page.number) + ": entries do not fit on the page.");
  PutLe16(out + layout.prefix_length_offset, uint16_t(prefix));
  // Access sets the byte after the prefix length on node pages (every node
  // page in the files it made has it); leaves have 0.
  if (!page.leaf && !layout.isJet3()) out[layout.prefix_length_offset + 2] = 0x01;
  uint8_t* mask = out + layout.mask_offset;
  uint8_t* data = out + layout.entriesOffset();
  size_t pos = 0;
  bool first = true;
  for (const IndexEntry& e : page.entries) {
    stored.clear();
    SerializeEntry(e, page.leaf, stored);
    size_t skip = first ? 0 : prefix;
    std::memcpy(data + pos, stored.data() + skip, stored.size() - skip);
    pos += stored.size() - skip;
    mask[pos / 8] = uint8_t(mask[pos / 8] | (1 << (pos % 8)));
    first = false;
  }
  PutLe16(out + 2, uint16_t(layout.page_size - (layout.entriesOffset() + pos)));
}

}  // namespace accessdb
