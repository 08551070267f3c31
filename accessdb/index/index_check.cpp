// The index check. Structure is checked with a walk of its own (not
// IndexTree::forEach) so that it can compare each node entry with the last
// entry under its child and follow the leaf chain alongside.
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

struct Walker {
  IndexTree& tree;
  uint32_t tdef_page;
  std::vector<std::string>& problems;
  std::string where;
  std::set<uint32_t> seen;
  std::vector<uint32_t> leaves;   // in key order
  int leaf_depth = -1;
  std::vector<IndexEntry> entries;  // leaf entries in key order

  size_t reported = 0;
  void problem(const std::string& text) {
    if (reported++ < kMaxReportsPerIndex) problems.push_back(where + text);
  }

  // Returns the last entry of the subtree (for the parent's node entry).
  bool walk(uint32_t number, int depth, IndexEntry& last) {
    if (depth > kMaxDepth) {
      problem("the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
      return false;
    }
    if (!seen.insert(number).second) {
      problem("page " + std::to_string(number) + " is reached twice");
      return false;
    }
    const IndexPage* page;
    try {
      page = &tree.page(number);
    } catch (const AccessError& e) {
      problem(e.what());
      return false;
    }
    if (page->tdef_page != tdef_page)
      problem("page " + std::to_string(number) + " belongs to the table at page " +
              std::to_string(page->tdef_page));
    if (page->leaf) {
      if (page->tail != 0) problem("leaf page " + std::to_string(number) + " has a tail page");
      if (leaf_depth < 0) leaf_depth = depth;
      if (depth != leaf_depth) problem("leaf page " + std::to_string(number) + " is at another depth");
      leaves.push_back(number);
      for (const IndexEntry& e : page->entries) entries.push_back(e);
      if (page->entries.empty()) {
        if (depth > 0) problem("leaf page " + std::to_string(number) + " is empty");
        return false;
      }
      last = page->entries.back();
      return true;
    }
    if (page->entries.empty()) {
      problem("node page " + std::to_string(number) + " has no entries");
      return false;
    }
    // Copies: walking below may load pages.
    std::vector<IndexEntry> node_entries = page->entries;
    uint32_t tail = page->tail;
    bool ok = true;
    for (const IndexEntry& ne : node_entries) {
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
    if (tail != 0) {
      IndexEntry below;
      if (walk(tail, depth + 1, below)) last = below; else ok = false;
    } else {
      last = node_entries.back();
    }
    return ok;
  }

  void checkLeafChain() {
    for (size_t i = 0; i < leaves.size(); ++i) {
      const IndexPage& p = tree.page(leaves[i]);
      uint32_t want_prev = i == 0 ? 0 : leaves[i - 1];
      uint32_t want_next = i + 1 == leaves.size() ? 0 : leaves[i + 1];
      if (p.prev != want_prev || p.next != want_next) {
        problem("leaf page " + std::to_string(leaves[i]) + " is linked to pages " + std::to_string(p.prev) +
                "/" + std::to_string(p.next) + " instead of " + std::to_string(want_prev) + "/" +
                std::to_string(want_next));
        return;
      }
    }
  }
};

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

}  // namespace

std::vector<IndexEntry> CheckIndexTree(IndexTree& tree, uint32_t tdef_page, const std::string& where,
                                       std::vector<std::string>& problems) {
  Walker walker{tree, tdef_page, problems, where};
  IndexEntry last;
  size_t before = problems.size();
  walker.walk(tree.rootPage(), 0, last);
  if (problems.size() == before) walker.checkLeafChain();
  std::vector<IndexEntry>& found = walker.entries;
  for (size_t k = 1; k < found.size(); ++k) {
    if (found[k - 1].compare(found[k]) >= 0) {
      walker.problem("entries out of order at row " + RowText(found[k].row));
      break;
    }
  }
  return std::move(walker.entries);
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

  // Expected entries of every index, from one pass over the rows.
  std::vector<std::vector<ExpectedEntry>> expected(table.real_indexes.size());
  std::vector<std::string> key_errors(table.real_indexes.size());
  {
    std::unique_ptr<TableCursor> cursor = db.scan(db.tableAtPage(table.tdef_page, table.name), false);
    while (cursor->next()) {
      const std::vector<Value>& row = cursor->row();
      for (size_t i = 0; i < recipes.size(); ++i) {
        const IndexKeyRecipe& recipe = recipes[i];
        if (!recipe.unsupported.empty() || !key_errors[i].empty()) continue;
        const RealIndexDef& index = table.real_indexes[i];
        bool all_null = true;
        for (const IndexKeyColumn& c : recipe.columns)
          if (!IsNullForIndex(c, row[c.value_index])) all_null = false;
        if (all_null && (index.flags & index_flag::kIgnoreNulls)) continue;
        try {
          expected[i].push_back({MakeIndexKey(recipe, row), cursor->position()});
        } catch (const AccessError& e) {
          key_errors[i] = e.what();
        }
      }
    }
  }

  for (size_t i = 0; i < table.real_indexes.size(); ++i) {
    const RealIndexDef& index = table.real_indexes[i];
    std::string where = "Table '" + table.name + "', index '" + IndexDisplayName(table, index) + "': ";
    ++result.indexes_checked;
    IndexTree tree(io, layout, index.first_page, table.tdef_page);
    std::vector<std::string> problems;
    std::vector<IndexEntry> found = CheckIndexTree(tree, table.tdef_page, where, problems);
    result.entries_checked += found.size();
    if (IsUniqueIndex(table, index)) {
      for (size_t k = 1; k < found.size(); ++k) {
        if (CompareKeys(found[k - 1].key, found[k].key) != 0) continue;
        bool null_key = true;  // all-null keys may repeat
        for (uint8_t b : found[k].key)
          if (b != 0x00 && b != 0xFF) null_key = false;
        if (!null_key) {
          problems.push_back(where + "a unique index repeats a key (rows " + RowText(found[k - 1].row) +
                             " and " + RowText(found[k].row) + ")");
          break;
        }
      }
    }
    const IndexKeyRecipe& recipe = recipes[i];
    if (!recipe.unsupported.empty()) {
      result.notes.push_back(where + "entries not compared with the rows: " + recipe.unsupported);
    } else if (!key_errors[i].empty()) {
      problems.push_back(where + key_errors[i]);
    } else {
      std::vector<ExpectedEntry>& want = expected[i];
      std::sort(want.begin(), want.end(), [](const ExpectedEntry& a, const ExpectedEntry& b) {
        return EntryLess(a.key, a.row, b.key, b.row);
      });
      std::vector<IndexEntry> have = found;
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
