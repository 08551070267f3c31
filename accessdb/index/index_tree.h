// One index B-tree: finding, reading, inserting and removing entries, with
// page splits, a new level under the root when the root fills, and removal
// of pages that empty.
//
// Layer: index pages. Works on decoded pages (index_page.h) that it reads
// and writes through an IndexPageIO; the maintenance API gives it one over
// the pager, so every change is journalled with the statement that makes it.
// Knows nothing of rows or columns: entries arrive with their keys built.
//
// The root page never moves: when it must split, its entries go down to a
// new page and the root becomes a node above it.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "accessdb/index/index_page.h"

namespace accessdb {

// Page access for one index. read() pointers may be invalidated by the next
// call; write() returns the page's bytes ready to be overwritten.
class IndexPageIO {
 public:
  virtual ~IndexPageIO() = default;
  virtual const uint8_t* read(uint32_t page) = 0;
  virtual uint8_t* write(uint32_t page) = 0;
  // A new page that the index owns (recorded in its usage map).
  virtual uint32_t allocate() = 0;
  // Gives back a page the index no longer uses.
  virtual void release(uint32_t page) = 0;
};

class IndexTree {
 public:
  IndexTree(IndexPageIO& io, const IndexPageLayout& layout, uint32_t root_page, uint32_t tdef_page);

  // Calls `visit` for every leaf entry in order, walking the tree from the
  // root (not the leaf chain). Throws AccessError for damaged pages, loops
  // and pages visited twice.
  void forEach(const std::function<void(const IndexEntry&)>& visit);
  std::vector<IndexEntry> readAll();

  // True when some entry has exactly this key (any row).
  bool containsKey(const std::vector<uint8_t>& key);

  // Adds the entry; false (nothing changed) when it is already there.
  bool insert(const IndexEntry& entry);
  // Removes the entry of `row` with this key; when the key is not found
  // (a key the row's current values no longer give), the entry of `row` is
  // looked for by row pointer alone. False when the row has no entry.
  bool remove(const std::vector<uint8_t>& key, RowPointer row);

  // Writes every changed page; releases the pages that emptied.
  void flush();

  // The decoded page (read on first use, then cached with any changes).
  const IndexPage& page(uint32_t number) { return load(number); }
  uint32_t rootPage() const { return root_; }
  uint32_t tdefPage() const { return tdef_page_; }
  IndexPageIO& io() { return io_; }
  const IndexPageLayout& layout() const { return layout_; }

 private:
  struct Change {
    bool found = true;
    bool max_changed = false;   // the page's last entry is a different one now
    bool emptied = false;       // the page has no entries left (not the root)
    // New pages now holding the first entries of the page, in order; the
    // parent files a reference to each just before the page's own.
    std::vector<IndexEntry> left_refs;
  };

  IndexPage& load(uint32_t number);
  void markDirty(const IndexPage& page) { dirty_.insert(page.number); }
  size_t childPosition(const IndexPage& node, const std::vector<uint8_t>& key, RowPointer row) const;
  uint32_t childAt(const IndexPage& node, size_t pos) const;
  IndexEntry lastEntryUnder(uint32_t page);
  IndexEntry refTo(uint32_t page);

  Change insertAt(uint32_t page_no, const IndexEntry& entry, int depth);
  Change removeAt(uint32_t page_no, const std::vector<uint8_t>& key, RowPointer row, int depth);
  void normalizeTail(IndexPage& node);
  bool overflows(const IndexPage& page) const { return !FitsOnPage(page, layout_); }
  std::vector<IndexEntry> splitPage(IndexPage& page, bool at_end);
  void splitRoot(IndexPage& root, bool at_end);
  void separateChildren(IndexPage& left);
  void unlinkPeers(IndexPage& page);
  bool findByRow(RowPointer row, std::vector<uint8_t>& key);
  void visit(uint32_t page_no, int depth, std::set<uint32_t>& seen,
             const std::function<void(const IndexEntry&)>& fn);

  IndexPageIO& io_;
  IndexPageLayout layout_;
  uint32_t root_;
  uint32_t tdef_page_;
  std::map<uint32_t, IndexPage> pages_;
  std::set<uint32_t> dirty_;
  std::set<uint32_t> released_;
};

}  // namespace accessdb
