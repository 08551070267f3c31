// Index maintenance for the write path. Every real index of a table gets one
// IndexTree whose pages stay cached until flush(), so a bulk append touches
// each index page once per statement rather than once per row.
#include "accessdb/index/index_maintenance.h"

#include "accessdb/file/pager.h"

namespace accessdb {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint8_t kTdefPageType = 0x02;

class PagerIndexIO final : public IndexPageIO {
 public:
  PagerIndexIO(Pager& pager, IndexPageAllocator& allocator, const TableDef& table, const RealIndexDef& index)
      : pager_(pager), allocator_(allocator), table_(table), index_(index) {}
  const uint8_t* read(uint32_t page) override { return pager_.page(page); }
  uint8_t* write(uint32_t page) override { return pager_.pageForWrite(page); }
  uint32_t allocate() override { return allocator_.allocateIndexPage(table_, index_); }
  void release(uint32_t page) override { allocator_.releaseIndexPage(table_, index_, page); }

 private:
  Pager& pager_;
  IndexPageAllocator& allocator_;
  const TableDef& table_;
  const RealIndexDef& index_;
};

}  // namespace

std::vector<uint8_t> ReadTextSortVersions(Pager& pager, const FormatInfo& format, const TableDef& table) {
  std::vector<uint8_t> versions(table.columns.size(), 0);
  if (format.isJet3()) return versions;
  // The TDEF may run over several pages; each continuation page adds its
  // bytes after an 8-byte header.
  std::vector<uint8_t> tdef;
  uint32_t ps = format.page_size;
  uint32_t number = table.tdef_page;
  for (int pages = 0; number != 0 && pages < 256; ++pages) {
    const uint8_t* p = pager.page(number);
    if (p[0] != kTdefPageType) break;
    if (tdef.empty()) {
      tdef.assign(p, p + ps);
    } else {
      tdef.insert(tdef.end(), p + 8, p + ps);
    }
    number = Le32(p + 4);
  }
  constexpr size_t kColumnCountOffset = 45, kRealIndexCountOffset = 51, kIndexBlockOffset = 63;
  constexpr size_t kRealIndexEntry = 12, kColumnEntry = 25, kSortVersionOffset = 14;
  if (tdef.size() < kIndexBlockOffset) return versions;
  uint32_t real_count = Le32(tdef.data() + kRealIndexCountOffset);
  size_t column_count = size_t(tdef[kColumnCountOffset] | tdef[kColumnCountOffset + 1] << 8);
  size_t columns_at = kIndexBlockOffset + size_t(real_count) * kRealIndexEntry;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDef& c = table.columns[i];
    if (c.type != ColumnType::Text && c.type != ColumnType::Memo) continue;
    if (c.tdef_index >= column_count) continue;
    size_t at = columns_at + size_t(c.tdef_index) * kColumnEntry + kSortVersionOffset;
    if (at < tdef.size()) versions[i] = tdef[at];
  }
  return versions;
}

std::vector<IndexKeyRecipe> MakeTableKeyRecipes(Pager& pager, const FormatInfo& format, const TableDef& table) {
  std::vector<uint8_t> versions = ReadTextSortVersions(pager, format, table);
  std::vector<IndexKeyRecipe> recipes;
  for (const RealIndexDef& index : table.real_indexes)
    recipes.push_back(MakeIndexKeyRecipe(format, table, index, versions));
  return recipes;
}

bool IsUniqueIndex(const TableDef& table, const RealIndexDef& index) {
  if (index.flags & index_flag::kUnique) return true;
  for (const LogicalIndexDef& l : table.logical_indexes)
    if (l.real_index == index.number && l.type == 1) return true;
  return false;
}

bool RefusesNulls(const TableDef& table, const RealIndexDef& index) {
  if (index.flags & index_flag::kRequired) return true;
  for (const LogicalIndexDef& l : table.logical_indexes)
    if (l.real_index == index.number && l.type == 1) return true;
  return false;
}

struct IndexMaintainer::TableState {
  TableDef table;
  std::vector<IndexKeyRecipe> recipes;
  std::vector<std::unique_ptr<PagerIndexIO>> ios;
  std::vector<std::unique_ptr<IndexTree>> trees;
};

IndexMaintainer::IndexMaintainer(const FormatInfo& format, Pager& pager, IndexPageAllocator& allocator)
    : format_(format), pager_(pager), allocator_(allocator), layout_(IndexPageLayout::forFormat(format)) {}

IndexMaintainer::~IndexMaintainer() = default;

IndexMaintainer::TableState& IndexMaintainer::stateFor(const TableDef& table) {
  auto it = tables_.find(table.tdef_page);
  if (it != tables_.end()) return *it->second;
  auto state = std::make_unique<TableState>();
  state->table = table;
  state->recipes = MakeTableKeyRecipes(pager_, format_, state->table);
  for (const RealIndexDef& index : state->table.real_indexes) {
    state->ios.push_back(std::make_unique<PagerIndexIO>(pager_, allocator_, state->table, index));
    state->trees.push_back(
        std::make_unique<IndexTree>(*state->ios.back(), layout_, index.first_page, state->table.tdef_page));
  }
  return *tables_.emplace(table.tdef_page, std::move(state)).first->second;
}

bool IndexMaintainer::skipsRow(const RealIndexDef& index, const IndexKeyRecipe& recipe, const std::vector<Value>& row) {
  if (!(index.flags & index_flag::kIgnoreNulls)) return false;
  for (const IndexKeyColumn& c : recipe.columns)
    if (c.value_index >= row.size() || !IsNullForIndex(c, row[c.value_index])) return false;
  return true;
}

void IndexMaintainer::addRow(const TableDef& table, const std::vector<Value>& row, RowPointer where) {
  TableState& st = stateFor(table);
  std::vector<std::vector<uint8_t>> keys(st.recipes.size());
  std::vector<bool> files(st.recipes.size(), false);
  // Every rule first, so that a refused row leaves every index untouched.
  for (size_t i = 0; i < st.recipes.size(); ++i) {
    const RealIndexDef& index = st.table.real_indexes[i];
    const IndexKeyRecipe& recipe = st.recipes[i];
    if (skipsRow(index, recipe, row)) continue;
    if (!recipe.unsupported.empty()) {
      throw AccessError("Cannot add the row to table '" + st.table.name +
                        "': one of its indexes cannot be kept up to date (" + recipe.unsupported + ").");
    }
    size_t nulls = 0;
    for (const IndexKeyColumn& c : recipe.columns)
      if (c.value_index < row.size() && IsNullForIndex(c, row[c.value_index])) ++nulls;
    if (nulls > 0 && RefusesNulls(st.table, index)) throw AccessError(kNullKeyMessage, kNullKeyNumber);
    keys[i] = MakeIndexKey(recipe, row);
    files[i] = true;
    // Several all-null rows may share a unique index.
    bool all_null = nulls == recipe.columns.size();
    if (!all_null && IsUniqueIndex(st.table, index) && st.trees[i]->containsKey(keys[i]))
      throw AccessError(kDuplicateKeyMessage, kDuplicateKeyNumber);
  }
  for (size_t i = 0; i < st.recipes.size(); ++i) {
    if (!files[i]) continue;
    IndexEntry entry;
    entry.key = std::move(keys[i]);
    entry.row = where;
    st.trees[i]->insert(entry);
  }
}

void IndexMaintainer::removeRow(const TableDef& table, const std::vector<Value>& row, RowPointer where) {
  TableState& st = stateFor(table);
  for (size_t i = 0; i < st.recipes.size(); ++i) {
    const RealIndexDef& index = st.table.real_indexes[i];
    const IndexKeyRecipe& recipe = st.recipes[i];
    if (skipsRow(index, recipe, row)) continue;
    std::vector<uint8_t> key;
    if (recipe.unsupported.empty()) {
      try {
        key = MakeIndexKey(recipe, row);
      } catch (const AccessError&) {
        key.clear();  // a value that cannot be keyed: find the entry by its row
      }
    }
    // An index without an entry for the row is already what it should be.
    st.trees[i]->remove(key, where);
  }
}

bool IndexMaintainer::containsRowKey(const TableDef& table, size_t real_index, const std::vector<Value>& row) {
  TableState& st = stateFor(table);
  if (real_index >= st.recipes.size() || !st.recipes[real_index].unsupported.empty()) return true;
  return st.trees[real_index]->containsKey(MakeIndexKey(st.recipes[real_index], row));
}

void IndexMaintainer::flush() {
  for (auto& [page, state] : tables_)
    for (auto& tree : state->trees) tree->flush();
  tables_.clear();
}

void IndexMaintainer::discard() { tables_.clear(); }

}  // namespace accessdb
