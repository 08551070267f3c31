// The B-tree: inserts with splits and new levels, removals that empty pages,
// lookups — each run checked by the same structural check `check` uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "accessdb/index/index_check.h"
#include "accessdb/index/index_tree.h"

namespace accessdb {
namespace {

constexpr uint32_t kTdef = 2;
constexpr uint32_t kRoot = 1;

// Index pages in memory; page 1 starts as an empty leaf.
class MemoryPages final : public IndexPageIO {
 public:
  explicit MemoryPages(IndexPageLayout layout) : layout_(layout) {
    IndexPage root;
    root.number = kRoot;
    root.tdef_page = kTdef;
    EncodeIndexPage(root, layout_, write(kRoot));
  }
  const uint8_t* read(uint32_t n) override {
    auto it = pages_.find(n);
    if (it == pages_.end()) throw AccessError("no page " + std::to_string(n));
    return it->second.data();
  }
  uint8_t* write(uint32_t n) override {
    std::vector<uint8_t>& p = pages_[n];
    p.resize(layout_.page_size);
    return p.data();
  }
  uint32_t allocate() override {
    uint32_t n = next_++;
    write(n);
    return n;
  }
  void release(uint32_t n) override {
    released_.insert(n);
    pages_.erase(n);
  }
  size_t livePages() const { return pages_.size(); }
  const std::set<uint32_t>& released() const { return released_; }

 private:
  IndexPageLayout layout_;
  std::map<uint32_t, std::vector<uint8_t>> pages_;
  std::set<uint32_t> released_;
  uint32_t next_ = 10;
};

IndexEntry Entry(uint32_t i, size_t key_length) {
  IndexEntry e;
  e.key.push_back(0x7F);
  // Spread keys so random insertion order differs from key order.
  uint32_t mixed = i * 2654435761u;
  for (int b = 3; b >= 0; --b) e.key.push_back(uint8_t(mixed >> (8 * b)));
  while (e.key.size() < key_length) e.key.push_back(uint8_t(e.key.size()));
  e.row = {1000 + i / 200, uint8_t(i % 200)};
  return e;
}

// Checks the tree with a fresh reader (so flushed bytes, not cached pages,
// are what is checked) and compares its entries with `want`.
void ExpectTreeHolds(MemoryPages& pages, std::vector<IndexEntry> want, int* depth = nullptr) {
  IndexTree reader(pages, IndexPageLayout{}, kRoot, kTdef);
  std::vector<std::string> problems;
  std::vector<IndexEntry> have = CheckIndexTree(reader, kTdef, "", problems);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  std::sort(want.begin(), want.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.compare(b) < 0; });
  ASSERT_EQ(have.size(), want.size());
  for (size_t i = 0; i < have.size(); ++i) ASSERT_EQ(have[i].compare(want[i]), 0) << i;
  if (depth) {
    *depth = 0;
    uint32_t n = kRoot;
    while (!reader.page(n).leaf) {
      const IndexPage& p = reader.page(n);
      n = p.entries.front().child;
      ++*depth;
    }
  }
}

TEST(IndexTree, RandomInsertsBuildAValidMultiLevelTree) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  std::vector<IndexEntry> all;
  for (uint32_t i = 0; i < 1500; ++i) all.push_back(Entry(i, 120 + (i * 37) % 120));
  std::mt19937 rng(7);
  std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(tree.insert(all[i]));
    if (i % 500 == 499) tree.flush();  // flush mid-way: later changes build on written pages
  }
  EXPECT_FALSE(tree.insert(all[3]));  // already there
  tree.flush();
  int depth = 0;
  ExpectTreeHolds(pages, all, &depth);
  EXPECT_GE(depth, 2);
}

TEST(IndexTree, AppendingInKeyOrderFillsPages) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  std::vector<IndexEntry> all;
  for (uint32_t i = 0; i < 20000; ++i) {
    IndexEntry e;
    e.key = {0x7F, uint8_t(0x80 | (i >> 24)), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
    e.row = {100 + i / 100, uint8_t(i % 100)};
    all.push_back(e);
    ASSERT_TRUE(tree.insert(e));
  }
  tree.flush();
  ExpectTreeHolds(pages, all);
  // 9-byte entries, about 400 to a page (prefix compression): 50 leaves
  // and a node or two if pages are filled, twice that if they were halved.
  EXPECT_LT(pages.livePages(), 70u);
}

TEST(IndexTree, RemovingEveryEntryLeavesAnEmptyRootAndFreesThePages) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  std::vector<IndexEntry> all;
  for (uint32_t i = 0; i < 1200; ++i) all.push_back(Entry(i, 150));
  for (const IndexEntry& e : all) tree.insert(e);
  tree.flush();
  size_t grown = pages.livePages();
  EXPECT_GT(grown, 20u);

  std::mt19937 rng(11);
  std::shuffle(all.begin(), all.end(), rng);
  std::vector<IndexEntry> left = all;
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(tree.remove(all[i].key, all[i].row)) << i;
    if (i == 600) {
      tree.flush();
      left.assign(all.begin() + 601, all.end());
      ExpectTreeHolds(pages, left);
    }
  }
  EXPECT_FALSE(tree.remove(all[0].key, all[0].row));
  tree.flush();
  ExpectTreeHolds(pages, {});
  EXPECT_EQ(pages.livePages(), 1u);
  EXPECT_EQ(pages.released().size(), grown - 1);
}

TEST(IndexTree, MixedInsertsAndRemovesStayConsistent) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  std::mt19937 rng(3);
  std::map<uint32_t, IndexEntry> present;
  for (int step = 0; step < 6000; ++step) {
    uint32_t i = rng() % 1500;
    IndexEntry e = Entry(i, 60 + i % 200);
    if (present.count(i)) {
      ASSERT_TRUE(tree.remove(e.key, e.row));
      present.erase(i);
    } else {
      ASSERT_TRUE(tree.insert(e));
      present[i] = e;
    }
    if (step % 1000 == 999) tree.flush();
  }
  tree.flush();
  std::vector<IndexEntry> want;
  for (auto& [i, e] : present) want.push_back(e);
  ExpectTreeHolds(pages, want);
}

TEST(IndexTree, FindsKeysAndRemovesStaleEntriesByRow) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  for (uint32_t i = 0; i < 800; ++i) tree.insert(Entry(i, 100));
  IndexEntry probe = Entry(123, 100);
  EXPECT_TRUE(tree.containsKey(probe.key));
  probe.key.back() ^= 0xFF;
  EXPECT_FALSE(tree.containsKey(probe.key));
  EXPECT_FALSE(tree.containsKey({0x7F}));
  EXPECT_FALSE(tree.containsKey({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The row's values changed since it was filed: its entry is found by row.
  EXPECT_TRUE(tree.remove({0x7F, 0x01}, Entry(456, 100).row));
  EXPECT_FALSE(tree.containsKey(Entry(456, 100).key));
  tree.flush();
  std::vector<IndexEntry> want;
  for (uint32_t i = 0; i < 800; ++i)
    if (i != 456) want.push_back(Entry(i, 100));
  ExpectTreeHolds(pages, want);
}

TEST(IndexTree, DamagedTreesAreReportedByTheWalk) {
  MemoryPages pages{IndexPageLayout{}};
  IndexTree tree(pages, IndexPageLayout{}, kRoot, kTdef);
  for (uint32_t i = 0; i < 600; ++i) tree.insert(Entry(i, 100));
  tree.flush();
  // Break the leaf chain of the first leaf.
  IndexTree reader(pages, IndexPageLayout{}, kRoot, kTdef);
  uint32_t first_leaf = reader.page(kRoot).entries.front().child;
  IndexPage leaf = reader.page(first_leaf);
  leaf.next = 9999;
  EncodeIndexPage(leaf, IndexPageLayout{}, pages.write(first_leaf));
  IndexTree again(pages, IndexPageLayout{}, kRoot, kTdef);
  std::vector<std::string> problems;
  CheckIndexTree(again, kTdef, "t: ", problems);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("linked"), std::string::npos);
  // A node page pointing at a page that is not an index page.
  IndexPage root = again.page(kRoot);
  root.entries.front().child = 4242;
  pages.write(4242)[0] = 0x01;
  EncodeIndexPage(root, IndexPageLayout{}, pages.write(kRoot));
  IndexTree third(pages, IndexPageLayout{}, kRoot, kTdef);
  problems.clear();
  CheckIndexTree(third, kTdef, "t: ", problems);
  EXPECT_FALSE(problems.empty());
  // A node that names itself as its child: changes stop with an error.
  for (IndexEntry& e : root.entries) e.child = kRoot;
  if (root.tail) root.tail = kRoot;
  EncodeIndexPage(root, IndexPageLayout{}, pages.write(kRoot));
  IndexTree looped(pages, IndexPageLayout{}, kRoot, kTdef);
  EXPECT_THROW(looped.insert(Entry(1, 100)), AccessError);
  EXPECT_THROW(looped.remove(Entry(1, 100).key, Entry(1, 100).row), AccessError);
  EXPECT_THROW(looped.readAll(), AccessError);
}

}  // namespace
}  // namespace accessdb
