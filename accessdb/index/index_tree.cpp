// B-tree changes, done recursively from the root: the change is made in the
// leaf, then each node on the way back up files what happened below it (a new
// last entry, new pages from a split, a page that emptied) and splits in turn
// when it no longer fits.
#include "accessdb/index/index_tree.h"

#include <algorithm>

namespace accessdb {
namespace {

constexpr int kMaxDepth = 32;

[[noreturn]] void Damaged(uint32_t page, const std::string& what) {
  throw AccessError("Index page " + std::to_string(page) + " is damaged: " + what + ".");
}

size_t LowerBound(const std::vector<IndexEntry>& entries, const std::vector<uint8_t>& key, RowPointer row) {
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (entries[mid].compare(key, row) < 0) lo = mid + 1; else hi = mid;
  }
  return lo;
}

}  // namespace

IndexTree::IndexTree(IndexPageIO& io, const IndexPageLayout& layout, uint32_t root_page, uint32_t tdef_page)
    : io_(io), layout_(layout), root_(root_page), tdef_page_(tdef_page) {}

IndexPage& IndexTree::load(uint32_t number) {
  auto it = pages_.find(number);
  if (it != pages_.end()) return it->second;
  if (number == 0) Damaged(number, "a reference to page 0");
  IndexPage page = DecodeIndexPage(io_.read(number), number, layout_);
  return pages_.emplace(number, std::move(page)).first->second;
}

size_t IndexTree::childPosition(const IndexPage& node, const std::vector<uint8_t>& key, RowPointer row) const {
  size_t pos = LowerBound(node.entries, key, row);
  if (pos == node.entries.size() && node.tail == 0) {
    // Past every separator and no tail: the last child takes it.
    if (node.entries.empty()) Damaged(node.number, "a node page without children");
    pos = node.entries.size() - 1;
  }
  return pos;
}

uint32_t IndexTree::childAt(const IndexPage& node, size_t pos) const {
  return pos < node.entries.size() ? node.entries[pos].child : node.tail;
}

IndexEntry IndexTree::lastEntryUnder(uint32_t number) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const IndexPage& p = load(number);
    if (p.leaf) {
      if (p.entries.empty()) Damaged(number, "an empty page below a node");
      return p.entries.back();
    }
    if (p.tail != 0) {
      number = p.tail;
    } else {
      if (p.entries.empty()) Damaged(number, "a node page without children");
      number = p.entries.back().child;
    }
  }
  Damaged(root_, "the tree is too deep");
}

IndexEntry IndexTree::refTo(uint32_t number) {
  IndexEntry ref = lastEntryUnder(number);
  ref.child = number;
  return ref;
}

// A node with several children keeps the last one in its header; a node
// with a single child keeps it as an entry.
void IndexTree::normalizeTail(IndexPage& node) {
  if (node.leaf) return;
  if (node.tail == 0 && node.entries.size() > 1) {
    node.tail = node.entries.back().child;
    node.entries.pop_back();
    markDirty(node);
  } else if (node.tail != 0 && node.entries.empty()) {
    uint32_t tail = node.tail;
    node.tail = 0;
    node.entries.push_back(refTo(tail));
    markDirty(node);
  }
}

void IndexTree::unlinkPeers(IndexPage& page) {
  if (page.prev != 0) {
    IndexPage& prev = load(page.prev);
    prev.next = page.next;
    markDirty(prev);
  }
  if (page.next != 0) {
    IndexPage& next = load(page.next);
    next.prev = page.prev;
    markDirty(next);
  }
  page.prev = page.next = 0;
}

// Node pages are chained only among children of the same parent (leaves
// form one chain across the whole index). After a split the last child of
// the new left page and the first child of the right page have different
// parents, so their link is cut.
void IndexTree::separateChildren(IndexPage& left) {
  if (left.leaf) return;
  uint32_t last_child = left.tail != 0 ? left.tail : left.entries.back().child;
  IndexPage& child = load(last_child);
  if (child.leaf || child.next == 0) return;
  IndexPage& after = load(child.next);
  after.prev = 0;
  child.next = 0;
  markDirty(after);
  markDirty(child);
}

// Moves the first entries of an overfull page into new pages placed before
// it. Normally the entries are halved by size; when the page grew at its end
// and is the last of its level (rows appended in key order), all but the
// last entry move, so that appended indexes fill their pages.
std::vector<IndexEntry> IndexTree::splitPage(IndexPage& page, bool at_end) {
  uint32_t capacity = layout_.maxEntryBytes();
  std::vector<size_t> sizes;
  size_t total = 0;
  for (const IndexEntry& e : page.entries) {
    sizes.push_back(e.storedSize(page.leaf));
    total += sizes.back();
  }
  if (page.entries.size() < 2) Damaged(page.number, "an index entry larger than a page");

  // Chunk boundaries: the entries [bounds[i], bounds[i+1]) go to one page.
  std::vector<size_t> bounds{0};
  size_t n = page.entries.size();
  size_t all_but_last = total - sizes.back();
  if (at_end && all_but_last <= capacity && page.next == 0) {
    bounds.push_back(n - 1);
  } else if (total <= 2 * size_t(capacity)) {
    size_t left = 0, best = 1, best_worst = SIZE_MAX;
    for (size_t k = 1; k < n; ++k) {
      left += sizes[k - 1];
      size_t worst = std::max(left, total - left);
      if (left <= capacity && total - left <= capacity && worst < best_worst) {
        best_worst = worst;
        best = k;
      }
    }
    bounds.push_back(best);
  } else {
    size_t fill = 0;
    for (size_t k = 0; k < n; ++k) {
      if (fill + sizes[k] > capacity && fill > 0) {
        bounds.push_back(k);
        fill = 0;
      }
      fill += sizes[k];
    }
  }
  bounds.push_back(n);

  std::vector<IndexEntry> refs;
  std::vector<IndexEntry> all = std::move(page.entries);
  page.entries.assign(std::make_move_iterator(all.begin() + bounds[bounds.size() - 2]),
                      std::make_move_iterator(all.end()));
  for (size_t chunk = 0; chunk + 2 < bounds.size(); ++chunk) {
    uint32_t number = io_.allocate();
    IndexPage fresh;
    fresh.number = number;
    fresh.leaf = page.leaf;
    fresh.tdef_page = tdef_page_;
    fresh.entries.assign(std::make_move_iterator(all.begin() + bounds[chunk]),
                         std::make_move_iterator(all.begin() + bounds[chunk + 1]));
    // Chain it just before the page being split.
    fresh.prev = page.prev;
    fresh.next = page.number;
    if (page.prev != 0) {
      IndexPage& before = load(page.prev);
      before.next = number;
      markDirty(before);
    }
    page.prev = number;
    IndexPage& stored = pages_.emplace(number, std::move(fresh)).first->second;
    normalizeTail(stored);
    separateChildren(stored);
    markDirty(stored);
    refs.push_back(refTo(number));
  }
  normalizeTail(page);
  markDirty(page);
  return refs;
}

// The root keeps its page number: its content moves to a new page below it,
// which is then split like any other page.
void IndexTree::splitRoot(IndexPage& root, bool at_end) {
  uint32_t number = io_.allocate();
  IndexPage moved;
  moved.number = number;
  moved.leaf = root.leaf;
  moved.tdef_page = tdef_page_;
  moved.tail = root.tail;
  moved.entries = std::move(root.entries);
  IndexPage& child = pages_.emplace(number, std::move(moved)).first->second;
  markDirty(child);
  std::vector<IndexEntry> refs = splitPage(child, at_end);
  root.leaf = false;
  root.tail = 0;
  root.prev = root.next = 0;
  root.entries = std::move(refs);
  root.entries.push_back(refTo(number));
  normalizeTail(root);
  markDirty(root);
  if (overflows(root)) splitRoot(root, false);
}

IndexTree::Change IndexTree::insertAt(uint32_t page_no, const IndexEntry& entry, int depth) {
  if (depth > kMaxDepth) Damaged(page_no, "the tree is too deep");
  bool is_root = depth == 0;
  IndexPage& page = load(page_no);
  Change out;
  bool at_end = false;
  if (page.leaf) {
    size_t pos = LowerBound(page.entries, entry.key, entry.row);
    if (pos < page.entries.size() && page.entries[pos].compare(entry) == 0) {
      out.found = false;  // already filed
      return out;
    }
    IndexEntry copy = entry;
    copy.child = 0;
    page.entries.insert(page.entries.begin() + pos, std::move(copy));
    markDirty(page);
    out.max_changed = pos + 1 == page.entries.size();
    at_end = out.max_changed;
  } else {
    size_t pos = childPosition(page, entry.key, entry.row);
    bool to_tail = pos == page.entries.size();
    bool last_child = to_tail || (page.tail == 0 && pos + 1 == page.entries.size());
    uint32_t child = childAt(page, pos);
    Change below = insertAt(child, entry, depth + 1);
    if (!below.found) {
      out.found = false;
      return out;
    }
    if (!below.left_refs.empty()) {
      page.entries.insert(page.entries.begin() + pos, below.left_refs.begin(), below.left_refs.end());
      pos += below.left_refs.size();
      markDirty(page);
    }
    if (below.max_changed) {
      if (!to_tail) {
        page.entries[pos] = refTo(child);
        markDirty(page);
      }
      out.max_changed = last_child;
    }
    normalizeTail(page);
    at_end = last_child && !below.left_refs.empty();
  }
  if (overflows(page)) {
    if (is_root) {
      splitRoot(page, at_end);
    } else {
      out.left_refs = splitPage(page, at_end);
    }
  }
  return out;
}

IndexTree::Change IndexTree::removeAt(uint32_t page_no, const std::vector<uint8_t>& key, RowPointer row,
                                      int depth) {
  if (depth > kMaxDepth) Damaged(page_no, "the tree is too deep");
  bool is_root = depth == 0;
  IndexPage& page = load(page_no);
  Change out;
  if (page.leaf) {
    size_t pos = LowerBound(page.entries, key, row);
    if (pos == page.entries.size() || page.entries[pos].compare(key, row) != 0) {
      out.found = false;
      return out;
    }
    bool was_last = pos + 1 == page.entries.size();
    page.entries.erase(page.entries.begin() + pos);
    markDirty(page);
    if (page.entries.empty()) {
      out.emptied = !is_root;
    } else {
      out.max_changed = was_last;
    }
    return out;
  }
  size_t pos = childPosition(page, key, row);
  bool to_tail = pos == page.entries.size();
  bool last_child = to_tail || (page.tail == 0 && pos + 1 == page.entries.size());
  uint32_t child = childAt(page, pos);
  Change below = removeAt(child, key, row, depth + 1);
  if (!below.found) {
    out.found = false;
    return out;
  }
  if (below.emptied) {
    IndexPage& gone = load(child);
    unlinkPeers(gone);
    dirty_.erase(child);
    released_.insert(child);
    pages_.erase(child);
    if (to_tail) {
      page.tail = 0;
    } else {
      page.entries.erase(page.entries.begin() + pos);
    }
    markDirty(page);
    normalizeTail(page);
    if (page.entries.empty() && page.tail == 0) {
      if (is_root) {
        page.leaf = true;  // an empty index is a single empty leaf
      } else {
        out.emptied = true;
      }
    } else {
      out.max_changed = last_child;
    }
  } else if (below.max_changed) {
    if (!to_tail) {
      page.entries[pos] = refTo(child);
      markDirty(page);
    }
    out.max_changed = last_child;
  }
  return out;
}

bool IndexTree::insert(const IndexEntry& entry) {
  if (entry.row.page > 0xFFFFFF) throw AccessError("Index entry: row page number out of range.");
  return insertAt(root_, entry, 0).found;
}

bool IndexTree::findByRow(RowPointer row, std::vector<uint8_t>& key) {
  bool found = false;
  forEach([&](const IndexEntry& e) {
    if (!found && e.row == row) {
      key = e.key;
      found = true;
    }
  });
  return found;
}

bool IndexTree::remove(const std::vector<uint8_t>& key, RowPointer row) {
  if (removeAt(root_, key, row, 0).found) return true;
  std::vector<uint8_t> stored;
  if (!findByRow(row, stored)) return false;
  return removeAt(root_, stored, row, 0).found;
}

bool IndexTree::containsKey(const std::vector<uint8_t>& key) {
  RowPointer lowest{0, 0};
  uint32_t number = root_;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const IndexPage& p = load(number);
    if (p.leaf) break;
    number = childAt(p, childPosition(p, key, lowest));
  }
  const IndexPage* leaf = &load(number);
  size_t pos = LowerBound(leaf->entries, key, lowest);
  for (int hops = 0; pos == leaf->entries.size(); ++hops) {
    if (leaf->next == 0 || hops > 1000000) return false;
    leaf = &load(leaf->next);
    pos = 0;
  }
  return CompareKeys(leaf->entries[pos].key, key) == 0;
}

void IndexTree::visit(uint32_t page_no, int depth, std::set<uint32_t>& seen,
                      const std::function<void(const IndexEntry&)>& fn) {
  if (depth > kMaxDepth) Damaged(page_no, "the tree is too deep");
  if (!seen.insert(page_no).second) Damaged(page_no, "the page is reached twice");
  const IndexPage& p = load(page_no);
  if (p.leaf) {
    for (const IndexEntry& e : p.entries) fn(e);
    return;
  }
  // Copy the child list: visiting may load pages but never changes this one.
  std::vector<uint32_t> children;
  for (const IndexEntry& e : p.entries) children.push_back(e.child);
  if (p.tail != 0) children.push_back(p.tail);
  for (uint32_t c : children) visit(c, depth + 1, seen, fn);
}

void IndexTree::forEach(const std::function<void(const IndexEntry&)>& fn) {
  std::set<uint32_t> seen;
  visit(root_, 0, seen, fn);
}

std::vector<IndexEntry> IndexTree::readAll() {
  std::vector<IndexEntry> all;
  forEach([&](const IndexEntry& e) { all.push_back(e); });
  return all;
}

void IndexTree::flush() {
  for (uint32_t number : dirty_) {
    auto it = pages_.find(number);
    if (it == pages_.end()) continue;
    it->second.tdef_page = it->second.tdef_page ? it->second.tdef_page : tdef_page_;
    EncodeIndexPage(it->second, layout_, io_.write(number));
  }
  dirty_.clear();
  for (uint32_t number : released_) io_.release(number);
  released_.clear();
}

}  // namespace accessdb
