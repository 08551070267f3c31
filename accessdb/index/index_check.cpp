// The index check. Structure is checked with a walk of its own (not
// IndexTree::forEach) so that it can compare each node entry with the last
// entry under its child and follow the leaf chain alongside. Memory stays
// flat whatever the table's size: pages are decoded one at a time and the
// entries are compared with the rows through fingerprints (count and two
// order-independent hashes); only an index that fails is compared entry by
// entry, to name the first row it lacks or has too many.
#include "accessdb/index/index_check.h"

#include <algorithm>
#include <set>

#include "accessdb/file/pager.h"
#include "accessdb/index/index_key.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/index/index_tree.h"

namespace accessdb {
namespace {

constexpr int kMaxDepth = 32;
constexpr size_t kMaxReportsPerIndex = 5;

class ReadOnlyIO final : public IndexPageIO {
 public:
  explicit ReadOnlyIO(Pager& pager) : pager_(pager) {}
  const uint8_t* read(uint32_t page) override { return pager_.page(page); }
  uint8_t* write(uint32_t) override { throw AccessError("The index check does not write."); }
  uint32_t allocate() override { throw AccessError("The index check does not write."); }
  void release(uint32_t) override {}

 private:
  Pager& pager_;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

std::string RowText(RowPointer r) { return std::to_string(r.page) + ":" + std::to_string(r.row); }

struct LeafLink {
  uint32_t number, prev, next;
};

struct Walker {
  IndexPageIO& io;
  IndexPageLayout layout;
  uint32_t tdef_page;
  std::vector<std::string>& problems;
  std::string where;
  const std::function<void(const IndexEntry&)>& visit;
  std::set<uint32_t> seen;
  std::vector<LeafLink> leaves;  // in key order
  int leaf_depth = -1;
  bool have_previous = false;
  IndexEntry previous;
  size_t reported = 0;

  void problem(const std::string& text) {
    if (reported++ < kMaxReportsPerIndex) problems.push_back(where + text);
  }

  // Sets `last` to the last entry of the subtree (what the parent's node
  // entry must hold); false when the subtree is unreadable or empty.
  bool walk(uint32_t number, int depth, IndexEntry& last) {
    if (depth > kMaxDepth) {
      problem("the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
      return false;
    }
    if (!seen.insert(number).second) {
      problem("page " + std::to_string(number) + " is reached twice");
      return false;
    }
    IndexPage page;
    try {
      page = DecodeIndexPage(io.read(number), number, layout);
    } catch (const AccessError& e) {
      problem(e.what());
      return false;
    }
    if (page.tdef_page != tdef_page)
      problem("page " + std::to_string(number) + " belongs to the table at page " + std::to_string(page.tdef_page));
    if (page.leaf) {
      if (page.tail != 0) problem("leaf page " + std::to_string(number) + " has a tail page");
      if (leaf_depth < 0) leaf_depth = depth;
      if (depth != leaf_depth) problem("leaf page " + std::to_string(number) + " is at another depth");
      leaves.push_back({number, page.prev, page.next});
      for (const IndexEntry& e : page.entries) {
        if (have_previous && previous.compare(e) >= 0) problem("entries out of order at row " + RowText(e.row));
        previous = e;
        have_previous = true;
        visit(e);
      }
      if (page.entries.empty()) {
        if (depth > 0) problem("leaf page " + std::to_string(number) + " is empty");
        return false;
      }
      last = page.entries.back();
      return true;
    }
    if (page.entries.empty()) {
      problem("node page " + std::to_string(number) + " has no entries");
      return false;
    }
    bool ok = true;
    for (const IndexEntry& ne : page.entries) {
      IndexEntry below;
      if (!walk(ne.child, depth + 1, below)) {
        ok = false;
        continue;
      }
      if (ne.compare(below) != 0)
        problem("node page " + std::to_string(number) + " misstates the last entry of page " +
                std::to_string(ne.child));
      last = below;
    }
    if (page.tail != 0) {
      IndexEntry below;
      if (walk(page.tail, depth + 1, below)) last = below; else ok = false;
    } else {
      last = page.entries.back();
    }
    return ok;
  }

  void checkLeafChain() {
    for (size_t i = 0; i < leaves.size(); ++i) {
      uint32_t want_prev = i == 0 ? 0 : leaves[i - 1].number;
      uint32_t want_next = i + 1 == leaves.size() ? 0 : leaves[i + 1].number;
      if (leaves[i].prev != want_prev || leaves[i].next != want_next) {
        problem("leaf page " + std::to_string(leaves[i].number) + " is linked to pages " +
                std::to_string(leaves[i].prev) + "/" + std::to_string(leaves[i].next) + " instead of " +
                std::to_string(want_prev) + "/" + std::to_string(want_next));
        return;
      }
    }
  }
};

// An order-independent summary of a set of entries.
struct Fingerprint {
  uint64_t count = 0, sum = 0, mix = 0;

  void add(const std::vector<uint8_t>& key, RowPointer row) {
    uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
    auto feed = [&](uint8_t b) {
      h1 = (h1 ^ b) * 1099511628211ull;
      h2 = (h2 + b + 1) * 0xBF58476D1CE4E5B9ull;
      h2 ^= h2 >> 29;
    };
    for (uint8_t b : key) feed(b);
    feed(0xA5);
    for (int i = 0; i < 4; ++i) feed(uint8_t(row.page >> (8 * i)));
    feed(row.row);
    ++count;
    sum += h1;
    mix ^= h2;
  }
  bool operator==(const Fingerprint&) const = default;
};

bool AllNullKey(const std::vector<uint8_t>& key) {
  // Start flags (7F/80) mark every non-null column, so a key of nothing but
  // null flags is an all-null row.
  for (uint8_t b : key)
    if (b != 0x00 && b != 0xFF) return false;
  return true;
}

struct ExpectedEntry {
  std::vector<uint8_t> key;
  RowPointer row;
};

bool EntryLess(const std::vector<uint8_t>& ak, RowPointer ar, const std::vector<uint8_t>& bk, RowPointer br) {
  int c = CompareKeys(ak, bk);
  if (c != 0) return c < 0;
  if (ar.page != br.page) return ar.page < br.page;
  return ar.row < br.row;
}

// Whether the row files an entry in the index (all-null rows of an index
// that ignores nulls do not).
bool FilesEntry(const RealIndexDef& index, const IndexKeyRecipe& recipe, const std::vector<Value>& row) {
  if (!(index.flags & index_flag::kIgnoreNulls)) return true;
  for (const IndexKeyColumn& c : recipe.columns)
    if (!IsNullForIndex(c, row[c.value_index])) return true;
  return false;
}

// Names the first missing and the first extra entry of an index whose
// fingerprint does not match its table's.
void DescribeDifference(Database& db, const TableDef& table, size_t i, const IndexKeyRecipe& recipe,
                        IndexTree& tree, const std::string& where, std::vector<std::string>& problems) {
  std::vector<ExpectedEntry> want;
  std::unique_ptr<TableCursor> cursor = db.scan(db.tableAtPage(table.tdef_page, table.name), false);
  while (cursor->next()) {
    if (!FilesEntry(table.real_indexes[i], recipe, cursor->row())) continue;
    want.push_back({MakeIndexKey(recipe, cursor->row()), cursor->position()});
  }
  std::sort(want.begin(), want.end(),
            [](const ExpectedEntry& a, const ExpectedEntry& b) { return EntryLess(a.key, a.row, b.key, b.row); });
  std::vector<std::string> ignored;
  std::vector<IndexEntry> have = CheckIndexTree(tree, table.tdef_page, "", ignored);
  std::sort(have.begin(), have.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.compare(b) < 0; });
  size_t a = 0, b = 0, missing = 0, extra = 0;
  std::string first_missing, first_extra;
  while (a < want.size() || b < have.size()) {
    if (b == have.size() || (a < want.size() && EntryLess(want[a].key, want[a].row, have[b].key, have[b].row))) {
      if (missing++ == 0) first_missing = "row " + RowText(want[a].row) + " key " + Hex(want[a].key);
      ++a;
    } else if (a == want.size() || EntryLess(have[b].key, have[b].row, want[a].key, want[a].row)) {
      if (extra++ == 0) first_extra = "row " + RowText(have[b].row) + " key " + Hex(have[b].key);
      ++b;
    } else {
      ++a;
      ++b;
    }
  }
  if (missing > 0)
    problems.push_back(where + std::to_string(missing) + " row(s) missing from the index, first " + first_missing);
  if (extra > 0)
    problems.push_back(where + std::to_string(extra) + " entr(ies) without a matching row, first " + first_extra);
}

}  // namespace

void WalkIndexTree(IndexTree& tree, const std::string& where, std::vector<std::string>& problems,
                   const std::function<void(const IndexEntry&)>& visit) {
  Walker walker{tree.io(), tree.layout(), tree.tdefPage(), problems, where, visit, {}, {}, -1, false, {}, 0};
  IndexEntry last;
  size_t before = problems.size();
  walker.walk(tree.rootPage(), 0, last);
  if (problems.size() == before) walker.checkLeafChain();
}

std::vector<IndexEntry> CheckIndexTree(IndexTree& tree, uint32_t tdef_page, const std::string& where,
                                       std::vector<std::string>& problems) {
  std::vector<IndexEntry> entries;
  if (tdef_page != tree.tdefPage()) problems.push_back(where + "checked against another table");
  WalkIndexTree(tree, where, problems, [&](const IndexEntry& e) { entries.push_back(e); });
  return entries;
}

std::string IndexDisplayName(const TableDef& table, const RealIndexDef& index) {
  for (const LogicalIndexDef& l : table.logical_indexes)
    if (l.real_index == index.number) return l.name;
  return "#" + std::to_string(index.number);
}

void CheckTableIndexes(Database& db, const TableDef& table, IndexCheckResult& result) {
  if (table.real_indexes.empty()) return;
  const FormatInfo& format = db.format();
  IndexPageLayout layout = IndexPageLayout::forFormat(format);
  ReadOnlyIO io(db.pager());
  std::vector<IndexKeyRecipe> recipes = MakeTableKeyRecipes(db.pager(), format, table);
  size_t n = table.real_indexes.size();

  // What every index should hold, from one pass over the rows.
  std::vector<Fingerprint> expected(n);
  std::vector<std::string> key_errors(n);
  {
    std::unique_ptr<TableCursor> cursor = db.scan(db.tableAtPage(table.tdef_page, table.name), false);
    while (cursor->next()) {
      const std::vector<Value>& row = cursor->row();
      for (size_t i = 0; i < n; ++i) {
        if (!recipes[i].unsupported.empty() || !key_errors[i].empty()) continue;
        if (!FilesEntry(table.real_indexes[i], recipes[i], row)) continue;
        try {
          expected[i].add(MakeIndexKey(recipes[i], row), cursor->position());
        } catch (const AccessError& e) {
          key_errors[i] = e.what();
        }
      }
    }
  }

  for (size_t i = 0; i < n; ++i) {
    const RealIndexDef& index = table.real_indexes[i];
    std::string where = "Table '" + table.name + "', index '" + IndexDisplayName(table, index) + "': ";
    ++result.indexes_checked;
    IndexTree tree(io, layout, index.first_page, table.tdef_page);
    std::vector<std::string> problems;
    Fingerprint found;
    bool unique = IsUniqueIndex(table, index);
    bool have_previous = false, repeated = false;
    std::vector<uint8_t> previous_key;
    RowPointer previous_row;
    WalkIndexTree(tree, where, problems, [&](const IndexEntry& e) {
      found.add(e.key, e.row);
      if (unique && have_previous && !repeated && CompareKeys(previous_key, e.key) == 0 && !AllNullKey(e.key)) {
        repeated = true;
        problems.push_back(where + "a unique index repeats a key (rows " + RowText(previous_row) + " and " +
                           RowText(e.row) + ")");
      }
      previous_key = e.key;
      previous_row = e.row;
      have_previous = true;
    });
    result.entries_checked += found.count;
    if (!recipes[i].unsupported.empty()) {
      result.notes.push_back(where + "entries not compared with the rows: " + recipes[i].unsupported);
    } else if (!key_errors[i].empty()) {
      problems.push_back(where + key_errors[i]);
    } else if (!(found == expected[i])) {
      DescribeDifference(db, table, i, recipes[i], tree, where, problems);
      if (problems.empty()) problems.push_back(where + "the entries do not match the rows");
    }
    result.problems.insert(result.problems.end(), problems.begin(), problems.end());
  }
}

IndexCheckResult CheckAllIndexes(Database& db) {
  IndexCheckResult result;
  std::set<uint32_t> done;
  for (const CatalogEntry& entry : db.catalog()) {
    if (!entry.isTable()) continue;
    uint32_t page = entry.tdefPage();
    if (page == 0 || !done.insert(page).second) continue;
    std::shared_ptr<const TableDef> table;
    try {
      table = db.tableAtPage(page, entry.name);
    } catch (const AccessError& e) {
      result.problems.push_back("Table '" + entry.name + "': " + e.what());
      continue;
    }
    try {
      CheckTableIndexes(db, *table, result);
    } catch (const AccessError& e) {
      result.problems.push_back("Table '" + entry.name + "': " + e.what());
    }
  }
  return result;
}

}  // namespace accessdb
