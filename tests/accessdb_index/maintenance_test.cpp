// The maintenance API on a copy of a file Access made, through the real
// pager: thousands of rows filed and taken out again, Access's refusals
// (duplicate key, null primary key) leaving every index untouched, and a
// rolled-back statement leaving the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include <unistd.h>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_check.h"
#include "accessdb/index/index_maintenance.h"

namespace accessdb {
namespace {

namespace fs = std::filesystem;

// New index pages at the end of the file (the write path's allocator also
// records them in the usage maps, which this suite does not look at).
class AppendingAllocator final : public IndexPageAllocator {
 public:
  explicit AppendingAllocator(Pager& pager) : pager_(pager) {}
  uint32_t allocateIndexPage(const TableDef&, const RealIndexDef&) override {
    ++allocated;
    return pager_.appendPage();
  }
  void releaseIndexPage(const TableDef&, const RealIndexDef&, uint32_t) override { ++released; }
  int allocated = 0, released = 0;

 private:
  Pager& pager_;
};

class IndexMaintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ferrolink_index_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "indexTest.mdb").string();
    fs::copy_file(std::string(FERROLINK_SHARED_DATA) + "/V2000/indexTestV2000.mdb", path_);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    reopen(true);
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }
  void reopen(bool writable) {
    db_.reset();
    db_ = Database::open(path_, {"", writable});
    if (writable) db_->pager().setSyncMode(SyncMode::Normal);
    table_ = db_->table("Table1");
  }

  // Every index's entries, after checking its structure.
  std::vector<std::vector<IndexEntry>> entries() {
    ReadPages io(db_->pager());
    IndexPageLayout layout = IndexPageLayout::forFormat(db_->format());
    std::vector<std::vector<IndexEntry>> all;
    for (const RealIndexDef& index : table_->real_indexes) {
      IndexTree tree(io, layout, index.first_page, table_->tdef_page);
      std::vector<std::string> problems;
      all.push_back(CheckIndexTree(tree, table_->tdef_page, IndexDisplayName(*table_, index) + ": ", problems));
      for (const std::string& p : problems) ADD_FAILURE() << p;
    }
    return all;
  }

  // Table1: id, otherfk1, otherfk2, data, otherfk3 (primary key on id).
  std::vector<Value> row(int64_t id, const std::string& data) {
    std::vector<Value> values(table_->columns.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string& name = table_->columns[i].name;
      if (name == "id") values[i].setInt(id);
      else if (name == "data") values[i].setText() = data;
      else values[i].setInt(id % 7);
    }
    return values;
  }

  struct ReadPages final : IndexPageIO {
    explicit ReadPages(Pager& p) : pager(p) {}
    const uint8_t* read(uint32_t n) override { return pager.page(n); }
    uint8_t* write(uint32_t) override { throw AccessError("read only"); }
    uint32_t allocate() override { throw AccessError("read only"); }
    void release(uint32_t) override {}
    Pager& pager;
  };

  fs::path dir_;
  std::string path_;
  std::unique_ptr<Database> db_;
  std::shared_ptr<const TableDef> table_;
};

RowPointer Where(int i) { return {uint32_t(5000 + i / 100), uint8_t(i % 100)}; }

TEST_F(IndexMaintenance, ThousandsOfRowsInAndOutKeepEveryIndexSound) {
  std::vector<std::vector<IndexEntry>> before = entries();
  Pager& pager = db_->pager();
  AppendingAllocator allocator(pager);
  std::vector<int> ids(3000);
  for (int i = 0; i < 3000; ++i) ids[i] = 100 + i * 3;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(1));
  {
    IndexMaintainer indexes(db_->format(), pager, allocator);
    pager.begin();
    for (int i = 0; i < 3000; ++i) {
      indexes.addRow(*table_, row(ids[i], "Text " + std::to_string(ids[i]) + " \u00e9t\u00e9"), Where(i));
      if (i % 1000 == 999) {  // several statements, as single INSERTs would be
        indexes.flush();
        pager.commit();
        pager.begin();
      }
    }
    indexes.flush();
    pager.commit();
  }
  EXPECT_GT(allocator.allocated, 10);
  reopen(true);
  std::vector<std::vector<IndexEntry>> grown = entries();
  for (size_t k = 0; k < grown.size(); ++k) EXPECT_EQ(grown[k].size(), before[k].size() + 3000) << k;

  Pager& pager2 = db_->pager();
  AppendingAllocator allocator2(pager2);
  IndexMaintainer indexes(db_->format(), pager2, allocator2);
  pager2.begin();
  for (int i = 0; i < 3000; ++i)
    indexes.removeRow(*table_, row(ids[i], "Text " + std::to_string(ids[i]) + " \u00e9t\u00e9"), Where(i));
  indexes.flush();
  pager2.commit();
  EXPECT_GT(allocator2.released, 10);
  reopen(false);
  std::vector<std::vector<IndexEntry>> after = entries();
  ASSERT_EQ(after.size(), before.size());
  for (size_t k = 0; k < after.size(); ++k) {
    ASSERT_EQ(after[k].size(), before[k].size());
    for (size_t e = 0; e < after[k].size(); ++e) EXPECT_EQ(after[k][e].compare(before[k][e]), 0);
  }
  // The rows Access filed are still found by the check against the table.
  IndexCheckResult result = CheckAllIndexes(*db_);
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

TEST_F(IndexMaintenance, DuplicateKeyAndNullPrimaryKeyAreRefusedBeforeAnyChange) {
  std::vector<std::vector<IndexEntry>> before = entries();
  Pager& pager = db_->pager();
  AppendingAllocator allocator(pager);
  IndexMaintainer indexes(db_->format(), pager, allocator);
  pager.begin();
  indexes.addRow(*table_, row(777, "first"), Where(1));
  try {
    indexes.addRow(*table_, row(777, "second"), Where(2));
    FAIL() << "no error";
  } catch (const AccessError& e) {
    EXPECT_STREQ(e.what(), kDuplicateKeyMessage);
  }
  std::vector<Value> no_id = row(5, "x");
  for (size_t i = 0; i < no_id.size(); ++i)
    if (table_->columns[i].name == "id") no_id[i].setNull();
  try {
    indexes.addRow(*table_, no_id, Where(3));
    FAIL() << "no error";
  } catch (const AccessError& e) {
    EXPECT_STREQ(e.what(), kNullKeyMessage);
  }
  indexes.flush();
  pager.commit();
  reopen(false);
  std::vector<std::vector<IndexEntry>> after = entries();
  for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].size(), before[k].size() + 1) << k;
}

TEST_F(IndexMaintenance, RolledBackStatementLeavesTheIndexesAsTheyWere) {
  std::vector<std::vector<IndexEntry>> before = entries();
  Pager& pager = db_->pager();
  AppendingAllocator allocator(pager);
  IndexMaintainer indexes(db_->format(), pager, allocator);
  pager.begin();
  for (int i = 0; i < 800; ++i) indexes.addRow(*table_, row(10000 + i, "rolled back"), Where(i));
  indexes.flush();
  pager.rollback();
  indexes.discard();
  reopen(false);
  std::vector<std::vector<IndexEntry>> after = entries();
  for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].size(), before[k].size()) << k;
  EXPECT_TRUE(CheckAllIndexes(*db_).problems.empty());
}

TEST_F(IndexMaintenance, CheckNamesTheRowAnIndexLacksOrHasTooMany) {
  Pager& pager = db_->pager();
  AppendingAllocator allocator(pager);
  IndexPageLayout layout = IndexPageLayout::forFormat(db_->format());
  struct WritePages final : IndexPageIO {
    WritePages(Pager& p, AppendingAllocator& a) : pager(p), alloc(a) {}
    const uint8_t* read(uint32_t n) override { return pager.page(n); }
    uint8_t* write(uint32_t n) override { return pager.pageForWrite(n); }
    uint32_t allocate() override { return pager.appendPage(); }
    void release(uint32_t) override {}
    Pager& pager;
    AppendingAllocator& alloc;
  } io(pager, allocator);
  const RealIndexDef& first = table_->real_indexes.front();
  pager.begin();
  IndexTree tree(io, layout, first.first_page, table_->tdef_page);
  std::vector<IndexEntry> all = tree.readAll();
  ASSERT_FALSE(all.empty());
  ASSERT_TRUE(tree.remove(all.front().key, all.front().row));
  IndexEntry stray = all.back();
  stray.row = {9999, 1};
  ASSERT_TRUE(tree.insert(stray));
  tree.flush();
  pager.commit();
  reopen(false);
  IndexCheckResult result = CheckAllIndexes(*db_);
  ASSERT_EQ(result.problems.size(), 2u);
  EXPECT_NE(result.problems[0].find("1 row(s) missing from the index, first row " +
                                    std::to_string(all.front().row.page) + ":" +
                                    std::to_string(all.front().row.row)),
            std::string::npos)
      << result.problems[0];
  EXPECT_NE(result.problems[1].find("without a matching row, first row 9999:1"), std::string::npos)
      << result.problems[1];
  EXPECT_EQ(result.problems[0].rfind("Table 'Table1', index '", 0), 0u);
}

TEST_F(IndexMaintenance, CatalogNameIndexOrdersNamesAsAccessDoes) {
  std::shared_ptr<const TableDef> objects = db_->tableAtPage(2, "MSysObjects");
  Pager& pager = db_->pager();
  AppendingAllocator allocator(pager);
  IndexMaintainer indexes(db_->format(), pager, allocator);
  pager.begin();
  int n = 0;
  for (const char* name : {"Zebra", "\u00c4pfel", "apple", "Apple 2", "Order Details", "b\u00e9b\u00e9"}) {
    std::vector<Value> values(objects->columns.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string& c = objects->columns[i].name;
      if (c == "Id") values[i].setInt(0x7000 + n);
      else if (c == "ParentId") values[i].setInt(0x0F000001);
      else if (c == "Name") values[i].setText() = name;
      else if (c == "Type") values[i].setInt(1);
    }
    indexes.addRow(*objects, values, Where(n++));
  }
  indexes.flush();
  pager.commit();
  reopen(false);
  ReadPages io(db_->pager());
  for (const RealIndexDef& index : objects->real_indexes) {
    IndexTree tree(io, IndexPageLayout::forFormat(db_->format()), index.first_page, objects->tdef_page);
    std::vector<std::string> problems;
    CheckIndexTree(tree, objects->tdef_page, "", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

}  // namespace
}  // namespace accessdb
