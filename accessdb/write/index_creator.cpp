// Layer: tables, write side (see index_creator.h).
#include "accessdb/write/index_creator.h"

#include <algorithm>
#include <memory>
#include <set>

#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/index/index_key.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/index/index_page.h"
#include "accessdb/index/index_tree.h"
#include "accessdb/name_compare.h"
#include "accessdb/page/data_page.h"
#include "accessdb/table/table_cursor.h"
#include "accessdb/table/table_def_reader.h"
#include "accessdb/write/data_page_writer.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_def_image.h"
#include "accessdb/write/usage_map_writer.h"

namespace accessdb::write {
namespace {

// Error number thrown when a new index's name matches a logical index the table already has,
// including one added earlier in the same AddIndexes call.
constexpr long kIndexExistsNumber = -3375;

// Index pages of one index while it is being built: reads and writes go
// through the pager, new pages are recorded in the index's usage map.
class BuildIO final : public IndexPageIO {
 public:
  // Keeps references only, so the table definition and the real index must outlive the object;
  // AddIndexes builds one per new index from `*def` and `to_build[i].probe`, which it does not
  // change while the tree is filled.
  BuildIO(PageAllocator& alloc, const TableDef& table, const RealIndexDef& index)
      : alloc_(alloc), table_(table), index_(index) {}
  const uint8_t* read(uint32_t page) override { return alloc_.pager().page(page); }
  uint8_t* write(uint32_t page) override { return alloc_.pager().pageForWrite(page); }
  // New pages come from allocateIndexPage with this table and index, which files them in the
  // index's own usage map, so DropIndex can later find and free them.
  uint32_t allocate() override { return alloc_.allocateIndexPage(table_, index_); }
  void release(uint32_t page) override { alloc_.releaseIndexPage(table_, index_, page); }

 private:
  PageAllocator& alloc_;
  const TableDef& table_;
  const RealIndexDef& index_;
};

// A primary key also sets the unique and required bits. Example: a Jet4 primary key gets
// kIndexFlagAlwaysSet | kUnique | kRequired; on Jet3 the always-set bit is left out.
uint8_t FlagsOf(const FormatInfo& f, const NewIndex& x) {
  uint8_t flags = f.isJet3() ? 0 : kIndexFlagAlwaysSet;
  if (x.primary_key || x.unique) flags |= index_flag::kUnique;
  if (x.ignore_nulls) flags |= index_flag::kIgnoreNulls;
  if (x.primary_key || x.disallow_null) flags |= index_flag::kRequired;
  return flags;
}

// Column order and direction both count: (A asc, B asc) does not match (B asc, A asc) or (A asc, B
// desc).
bool SameColumns(const std::vector<IndexColumn>& a, const std::vector<IndexColumn>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].column_number != b[i].column_number || a[i].ascending != b[i].ascending) return false;
  return true;
}

// A usage-map row for a new index, on the table's usage-map page when it
// has room (where Access keeps them), else on a new page.
RowPointer NewUsageMapRow(PageAllocator& alloc, const TableDef& table) {
  // The table's usage-map page is reused only when it lies inside the file past pages 0 to 2, is a
  // data page, has a zero 32-bit field at offset 4, and still has room for the row; otherwise a
  // new data page is started with that field set to zero.
  const Layout L = Layout::of(alloc.format());
  std::vector<uint8_t> row(L.usageMapRowSize(), 0);
  uint32_t page = table.owned_pages.page;
  const bool usable = page >= 3 && page < alloc.pager().pageCount() &&
                      alloc.pager().page(page)[0] == page_type::kData &&
                      Le32(alloc.pager().page(page) + 4) == 0 && RowFits(alloc.pager().page(page), L, row.size());
  if (!usable) {
    page = alloc.newPage();
    InitDataPage(alloc.pager().pageForWrite(page), L, uint32_t(0));
  }
  // The slot number is narrowed to a byte for the row pointer.
  uint16_t slot = AddRow(alloc.pager().pageForWrite(page), L, row.data(), row.size());
  return {page, uint8_t(slot)};
}

// Removes a usage-map row (and its page once nothing is left on it).
void DeleteUsageMapRow(PageAllocator& alloc, RowPointer map) {
  // Sets the top bit of the row's slot, the bit the loop below reads as removed, then frees the
  // page only when every slot on it has that bit and its field at offset 4 is zero.
  const Layout L = Layout::of(alloc.format());
  uint8_t* p = alloc.pager().pageForWrite(map.page);
  uint8_t* slot = p + L.slots_offset + 2 * map.row;
  Put16(slot, uint16_t(Le16(slot) | 0x8000));
  DataPage dp(alloc.pager().page(map.page), alloc.format());
  for (uint16_t i = 0; i < dp.rowCount(); ++i)
    if (!(dp.slot(i) & 0x8000)) return;
  if (Le32(alloc.pager().page(map.page) + 4) == 0) alloc.freePage(map.page);
}

// The entries of one new real index over the table's rows, in order, after
// Access's rules: nulls refused where the index requires values, keys
// repeated where it is unique.
struct BuiltIndex {
  std::vector<IndexEntry> entries;
  uint32_t distinct_keys = 0;
};

// Scans the table through its own usage map (no pages when the map pointer is null) and returns
// the entries sorted by key. A key column missing from the row counts as null. All-null rows are
// skipped under IgnoreNulls; any null throws when the index requires values.
BuiltIndex CollectEntries(PageAllocator& alloc, std::shared_ptr<const TableDef> def, const RealIndexDef& index,
                          const IndexKeyRecipe& recipe, bool unique, bool refuses_nulls) {
  BuiltIndex built;
  std::vector<uint32_t> pages;
  if (!def->owned_pages.isNull()) pages = UsageMapPages(alloc, def->owned_pages, nullptr);
  TableScanCursor cur(alloc.pager(), alloc.format(), def, pages);
  std::vector<bool> all_null;
  while (cur.next()) {
    const std::vector<Value>& row = cur.row();
    size_t nulls = 0;
    for (const IndexKeyColumn& c : recipe.columns)
      if (c.value_index >= row.size() || IsNullForIndex(c, row[c.value_index])) ++nulls;
    if (nulls == recipe.columns.size() && (index.flags & index_flag::kIgnoreNulls)) continue;
    if (nulls > 0 && refuses_nulls) throw AccessError(kNullKeyMessage, kNullKeyNumber);
    built.entries.push_back({MakeIndexKey(recipe, row), cur.position(), 0});
    all_null.push_back(nulls == recipe.columns.size());
  }
  // Sorts positions rather than entries so that all_null, indexed by scan order, stays matched to
  // its entry through order[k].
  std::vector<size_t> order(built.entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return built.entries[a].compare(built.entries[b]) < 0; });
  std::vector<IndexEntry> sorted;
  sorted.reserve(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const IndexEntry& e = built.entries[order[k]];
    // Repeats are found by comparing with the previous sorted key. Example: keys 1, 1, 2 give
    // distinct_keys 2; a unique index throws on the second 1 unless that row's key columns are all
    // null.
    const bool repeats = !sorted.empty() && sorted.back().key == e.key;
    // Several all-null rows may share a unique index, as in Access.
    if (repeats && unique && !all_null[order[k]]) throw AccessError(kDuplicateKeyMessage, kDuplicateKeyNumber);
    if (!repeats) ++built.distinct_keys;
    sorted.push_back(e);
  }
  built.entries = std::move(sorted);
  return built;
}

// Position of the logical index whose name matches under SameAccessName, or -1 when none does.
int FindLogical(const TableDefImage& image, const std::string& name) {
  for (size_t i = 0; i < image.logical.size(); ++i)
    if (SameAccessName(image.logical[i].name, name)) return int(i);
  return -1;
}

}  // namespace

// Returns the first name no logical index of the table has under SameAccessName. Example: with
// "PrimaryKey" and "PrimaryKey1" taken, base "PrimaryKey" gives "PrimaryKey2".
std::string UnusedIndexName(const TableDef& table, const std::string& base, bool referenced_side) {
  auto taken = [&](const std::string& name) {
    for (const LogicalIndexDef& l : table.logical_indexes)
      if (SameAccessName(l.name, name)) return true;
    return false;
  };
  if (referenced_side) {
    // Access names them ".rC", ".rD" ... ".rZ", ".ra" ...
    for (char c = 'C'; c <= 'z'; c = c == 'Z' ? 'a' : char(c + 1)) {
      std::string name = std::string(".r") + c;
      if (!taken(name)) return name;
    }
    throw AccessError("The operation failed. There are too many indexes on table '" + table.name +
                      "'. Delete some of the indexes on the table and try the operation again.", -3626);
  }
  if (!taken(base)) return base;
  for (int n = 1;; ++n)
    if (!taken(base + std::to_string(n))) return base + std::to_string(n);
}

// Each new index is checked, then either shares a fitting real index or gets an empty root leaf
// page and a usage-map row; every index then gets a logical block. Rows are filed only after all
// are defined, and the image is written once before the trees are filled.
std::vector<uint32_t> AddIndexes(PageAllocator& alloc, uint32_t tdef_page, const std::string& table_name,
                                 const std::vector<NewIndex>& indexes) {
  const FormatInfo& f = alloc.format();
  Pager& pager = alloc.pager();
  std::shared_ptr<const TableDef> def = ReadTableDef(pager, f, tdef_page, table_name);
  TableDefImage image(alloc, tdef_page);
  const std::vector<uint8_t> versions = ReadTextSortVersions(pager, f, *def);
  const IndexPageLayout page_layout = IndexPageLayout::forFormat(f);

  struct Pending {
    size_t real;                 // position in image.real
    RealIndexDef probe;          // the real index as the key builder sees it
    bool unique = false, refuses_nulls = false;
  };
  std::vector<Pending> to_build;
  std::vector<uint32_t> numbers;

  for (const NewIndex& x : indexes) {
    // image.logical already holds the indexes added earlier in this call, so two new indexes with
    // one name are refused, and the limit and primary-key checks below count them too.
    if (FindLogical(image, x.name) >= 0)
      throw AccessError("Table '" + def->name + "' already has an index named '" + x.name + "'.", kIndexExistsNumber);
    if (image.logical.size() >= kMaxIndexesPerTable)
      throw AccessError("The operation failed. There are too many indexes on table '" + def->name +
                        "'. Delete some of the indexes on the table and try the operation again.", -3626);
    if (x.columns.empty() || x.columns.size() > kMaxIndexColumns)
      throw AccessError("Too many fields defined.", -3190);
    // Logical type 1 marks the primary key.
    if (x.primary_key)
      for (const auto& l : image.logical)
        if (l.type == 1) throw AccessError("Primary key already exists.", -3283);

    std::vector<IndexColumn> columns;
    std::set<uint16_t> seen;
    for (const NewIndexColumn& c : x.columns) {
      const ColumnDef* col = def->findColumn(c.name);
      // An unknown column, or one named twice in the same index, is refused.
      if (!col || !seen.insert(col->number).second)
        throw AccessError("Invalid field definition '" + c.name + "' in definition of index or relationship.", -3409);
      columns.push_back({col->number, c.ascending});
    }
    RealIndexDef probe;
    probe.columns = columns;
    probe.flags = FlagsOf(f, x);
    IndexKeyRecipe recipe = MakeIndexKeyRecipe(f, *def, probe, versions);
    // A column type the key builder cannot encode is refused before any page is taken for this
    // index.
    if (!recipe.unsupported.empty()) throw AccessError("Invalid field data type.", -3259);

    // An index already there may serve.
    int shared = -1;
    // The first matching real index wins. A real index counts as unique when its flags say so or
    // when a primary-key logical index sits on it.
    for (size_t r = 0; r < image.real.size() && shared < 0; ++r) {
      const RealIndexBlock& b = image.real[r];
      if (!SameColumns(b.columns, columns)) continue;
      bool unique_there = (b.flags & index_flag::kUnique) != 0;
      for (const auto& l : image.logical)
        if (l.real_index == r && l.type == 1) unique_there = true;
      switch (x.sharing) {
        case IndexSharing::SameDefinition:
          if (b.flags == probe.flags) shared = int(r);
          break;
        case IndexSharing::AnyWithColumns: shared = int(r); break;
        case IndexSharing::UniqueWithColumns:
          if (unique_there) shared = int(r);
          break;
      }
    }
    if (shared < 0 && x.sharing == IndexSharing::UniqueWithColumns)
      throw AccessError("No unique index found for the referenced field of the primary table.", -3173);

    // Only a new real index is filled with the table's rows; a shared one already holds them.
    if (shared < 0) {
      RealIndexBlock block;
      block.columns = columns;
      block.flags = probe.flags;
      block.first_page = alloc.newPage();
      IndexPage root;
      root.number = block.first_page;
      root.leaf = true;
      root.tdef_page = tdef_page;
      EncodeIndexPage(root, page_layout, pager.pageForWrite(block.first_page));
      block.usage_map = NewUsageMapRow(alloc, *def);
      UsageMapAdd(alloc, block.usage_map, block.first_page);
      // The new real index's number is its position in image.real, the value stored in
      // p.probe.number and the logical block's real_index.
      shared = int(image.real.size());
      image.real.push_back(block);
      Pending p;
      p.real = size_t(shared);
      p.probe = probe;
      p.probe.first_page = block.first_page;
      p.probe.usage_map = block.usage_map;
      p.probe.number = uint32_t(shared);
      p.unique = (probe.flags & index_flag::kUnique) != 0;
      p.refuses_nulls = (probe.flags & index_flag::kRequired) != 0;
      to_build.push_back(p);
    }

    LogicalIndexBlock l;
    l.name = x.name;
    // The logical number is the position the block takes in image.logical, and it is what the
    // caller gets back.
    l.number = uint32_t(image.logical.size());
    l.real_index = uint32_t(shared);
    // Primary key wins over foreign key when both are set; plain indexes get type 0.
    l.type = x.primary_key ? 1 : x.foreign_key ? 2 : 0;
    if (x.foreign_key) {
      l.rel_table_type = x.rel_table_type;
      l.rel_index = x.rel_index;
      l.rel_table_page = x.rel_table_page;
      l.cascade_updates = x.cascade_updates ? 1 : 0;
      l.cascade_deletes = x.cascade_deletes ? 1 : 0;
    } else if (!f.isJet3()) {
      l.cascade_updates = l.cascade_deletes = kNoRelationshipCascade;
    }
    numbers.push_back(l.number);
    image.logical.push_back(l);
  }

  // The rows first: a refused key leaves nothing written but the pages
  // above, which the statement's rollback takes back.
  std::vector<BuiltIndex> built;
  for (const Pending& p : to_build) {
    // The recipe is rebuilt from p.probe, which now carries the root page, usage map and real
    // index number.
    IndexKeyRecipe recipe = MakeIndexKeyRecipe(f, *def, p.probe, versions);
    built.push_back(CollectEntries(alloc, def, p.probe, recipe, p.unique, p.refuses_nulls));
    // The entry count stores distinct keys, not rows. Example: rows with keys 1, 1, 2, 3, 3 store
    // 3.
    image.real[p.real].entry_count = built.back().distinct_keys;
  }
  image.write(alloc);

  for (size_t i = 0; i < to_build.size(); ++i) {
    BuildIO io(alloc, *def, to_build[i].probe);
    IndexTree tree(io, page_layout, to_build[i].probe.first_page, tdef_page);
    for (const IndexEntry& e : built[i].entries) tree.insert(e);
    // Writes out the pages the tree still holds after the last insert.
    tree.flush();
  }
  return numbers;
}

// The logical index is removed and every later logical number shifts down by one; the real index
// and its pages go only when no logical index still uses it. A missing name or a relationship's
// index, when not removing a relationship, throws before anything is written.
void DropIndex(PageAllocator& alloc, uint32_t tdef_page, const std::string& table_name,
               const std::string& index_name, bool for_relationship) {
  TableDefImage image(alloc, tdef_page);
  const int at = FindLogical(image, index_name);
  if (at < 0)
    throw AccessError("'" + index_name + "' isn't an index in this table.  Look in the Indexes collection of the "
                      "TableDef object to determine the valid index names.", -3015);
  const LogicalIndexBlock dropped = image.logical[size_t(at)];
  // True when the dropped index is itself a relationship's index (type 2) or shares its real index
  // with one.
  auto in_relationship = [&]() {
    if (dropped.type == 2) return true;
    for (const auto& l : image.logical)
      if (l.real_index == dropped.real_index && l.type == 2) return true;
    return false;
  };
  if (!for_relationship && in_relationship())
    throw AccessError("Cannot delete this index or table. It is either the current index or it is used in a "
                      "relationship.", -3303);
  image.logical.erase(image.logical.begin() + at);
  for (auto& l : image.logical)
    if (l.number > dropped.number) {
      --l.number;
      // The other side of a relationship names this index by its number.
      if (l.type == 2 && l.rel_table_page != 0) {
        // A relationship within one table updates this image, so that the single write at the end
        // keeps the change; another table's image is written here, once for each renumbered entry.
        const bool same_table = l.rel_table_page == tdef_page;
        TableDefImage other_image(alloc, l.rel_table_page);
        TableDefImage& other = same_table ? image : other_image;
        for (auto& o : other.logical)
          if (o.type == 2 && o.rel_table_page == tdef_page && uint32_t(o.rel_index) == l.number + 1)
            o.rel_index = int32_t(l.number);
        if (!same_table) other.write(alloc);
      }
    }

  bool still_used = false;
  for (const auto& l : image.logical) still_used |= l.real_index == dropped.real_index;
  if (!still_used) {
    const RealIndexBlock real = image.real[dropped.real_index];
    std::vector<uint32_t> map_pages;
    std::vector<uint32_t> pages;
    // The usage map's own pages are freed together with the index pages it lists; the root page is
    // added because it may not be listed.
    if (!real.usage_map.isNull()) pages = UsageMapPages(alloc, real.usage_map, &map_pages);
    pages.push_back(real.first_page);
    std::set<uint32_t> to_free(map_pages.begin(), map_pages.end());
    for (uint32_t p : pages) {
      // Only index node or leaf pages inside the file, past pages 0 to 2, whose field at offset 4
      // is this table's definition page, are freed; a std::set frees each page once.
      if (p < 3 || p >= alloc.pager().pageCount()) continue;
      const uint8_t* bytes = alloc.pager().page(p);
      if ((bytes[0] == page_type::kIndexNode || bytes[0] == page_type::kIndexLeaf) && Le32(bytes + 4) == tdef_page)
        to_free.insert(p);
    }
    for (uint32_t p : to_free) alloc.freePage(p);
    if (!real.usage_map.isNull()) DeleteUsageMapRow(alloc, real.usage_map);
    // Erasing the real block shifts later real indexes down by one, so every logical reference
    // above it is decremented to match.
    image.real.erase(image.real.begin() + dropped.real_index);
    for (auto& l : image.logical)
      if (l.real_index > dropped.real_index) --l.real_index;
  }
  (void)table_name;
  image.write(alloc);
}

}  // namespace accessdb::write
