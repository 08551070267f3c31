// Damaged and hostile inputs end in an AccessError with Access's wording,
// never in a crash, a hang or another exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/format_info.h"
#include "accessdb/page/usage_map.h"
#include "accessdb/write/storage_check.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

// Opens and reads everything; returns the error text ("" when it all read).
std::string ReadAll(const std::string& file, const std::string& password = "") {
  try {
    auto db = Database::open(file, {password});
    for (const auto& e : db->catalog()) {
      if (!e.isTable()) continue;
      auto cur = db->scan(db->tableAtPage(e.tdefPage(), e.name));
      while (cur->next()) {
      }
    }
    return "";
  } catch (const AccessError& e) {
    return e.what();
  }
}

std::string Unrecognized(const std::string& file) { return "Unrecognized database format '" + file + "'."; }

}  // namespace

TEST(AccessdbReadDamage, MissingFileUsesAccessWording) {
  const std::string file = TempPath("no-such.mdb");
  EXPECT_EQ(ReadAll(file), "Could not find file '" + file + "'.");
}

TEST(AccessdbReadDamage, EmptyFileIsUnrecognized) {
  const std::string file = TempPath("empty.mdb");
  WriteFile(file, {});
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, RandomBytesAreUnrecognized) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(4096 * 8);
  for (auto& b : bytes) b = uint8_t(rng());
  const std::string file = TempPath("random.mdb");
  WriteFile(file, bytes);
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, TruncatedFileFailsCleanly) {
  auto bytes = ReadFile(SharedData("V2000/testV2000.mdb"));
  for (size_t keep : {size_t(100), size_t(4096), size_t(4096 * 2), size_t(4096 * 3 + 17), bytes.size() / 2}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + keep);
    const std::string file = TempPath("truncated.mdb");
    WriteFile(file, part);
    EXPECT_EQ(ReadAll(file), Unrecognized(file)) << keep;
  }
}

TEST(AccessdbReadDamage, ZeroedCatalogPageFailsCleanly) {
  auto bytes = ReadFile(SharedData("V2003/testV2003.mdb"));
  std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, 0);
  const std::string file = TempPath("zeroed.mdb");
  WriteFile(file, bytes);
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, ZeroedDataPagesNeverCrash) {
  auto original = ReadFile(SharedData("V2010/testV2010.accdb"));
  for (size_t pg = 3; pg < original.size() / 4096; pg += 5) {
    auto bytes = original;
    std::fill(bytes.begin() + pg * 4096, bytes.begin() + (pg + 1) * 4096, 0);
    const std::string file = TempPath("zeroed-data.accdb");
    WriteFile(file, bytes);
    std::string err = ReadAll(file);
    EXPECT_TRUE(err.empty() || err == Unrecognized(file)) << err;
  }
}

TEST(AccessdbReadDamage, RandomByteFlipsNeverCrashOrHang) {
  const auto original = ReadFile(SharedData("V2000/delTestV2000.mdb"));
  std::mt19937 rng(12345);
  const std::string file = TempPath("flipped.mdb");
  for (int round = 0; round < 150; ++round) {
    auto bytes = original;
    const int flips = 1 + int(rng() % 64);
    for (int k = 0; k < flips; ++k) {
      size_t at = 4096 + rng() % (bytes.size() - 4096);
      bytes[at] = uint8_t(rng());
    }
    WriteFile(file, bytes);
    try {
      ReadAll(file);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
  }
}

namespace {

// A Jet 4 file with two small tables, `A` (five rows) and `B` (one).
struct TwoTables {
  std::string file = CopyToTemp(SharedData("templates/empty2003.mdb"), "two-tables.mdb");
  uint32_t a_tdef = 0, b_tdef = 0, a_data = 0;

  TwoTables() {
    auto db = Database::open(file, {"", true});
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE `A`([n] INT,[t] TEXT);");
    for (int i = 0; i < 5; ++i) ex.execute("INSERT INTO [A] VALUES('" + std::to_string(i) + "', 'row')");
    ex.execute("CREATE TABLE `B`([n] INT);");
    ex.execute("INSERT INTO [B] VALUES('42')");
    a_tdef = db->table("A")->tdef_page;
    b_tdef = db->table("B")->tdef_page;
    a_data = ReadUsageMap(db->pager(), db->format(), db->table("A")->owned_pages).back();
  }
  std::vector<uint8_t> bytes() const { return ReadFile(file); }
  void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) const {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  }
};

// Runs one statement on a writable handle; returns its error ("" when done).
std::string WriteError(const std::string& file, const std::function<void(sql::Executor&)>& statement) {
  try {
    auto db = Database::open(file, {"", true});
    sql::Executor ex(*db);
    statement(ex);
    return "";
  } catch (const AccessError& e) {
    return e.what();
  }
}

void Import(sql::Executor& ex) {
  sql::Executor::BulkAppend bulk(ex, "A");
  std::vector<Value> row(2);
  row[0].setInt(9);
  row[1].setText() = "imported";
  bulk.add(row);
  bulk.commit();
}

}  // namespace

// Each kind of damage a statement once wrote through is refused with the
// corrupt-database error, and the file keeps every byte.
TEST(AccessdbReadDamage, DamagedStructuresAreRefusedBeforeAnyWrite) {
  {  // a row slot of the page an import appends to points past the page
    TwoTables f;
    auto b = f.bytes();
    f.put16(b, size_t(f.a_data) * 4096 + 14, 0x1F00);
    WriteFile(f.file, b);
    EXPECT_EQ(WriteError(f.file, Import), Unrecognized(f.file));
    EXPECT_EQ(f.bytes(), b);
  }
  {  // a system table's column number beyond its null mask
    TwoTables f;
    auto b = f.bytes();
    const size_t real_indexes = b[2 * 4096 + 51];
    f.put16(b, 2 * 4096 + 63 + 12 * real_indexes + 25 * 2 + 5, 0x7FFF);
    WriteFile(f.file, b);
    EXPECT_EQ(WriteError(f.file, [](sql::Executor& ex) { ex.execute("SELECT a1.* INTO `C` FROM `A` AS a1;"); }),
              Unrecognized(f.file));
    EXPECT_EQ(ReadAll(f.file), Unrecognized(f.file));
    EXPECT_EQ(f.bytes(), b);
  }
  for (const char* column : {"Id", "Name", "Type"}) {  // MSysObjects without one of its key columns
    TwoTables f;
    auto b = f.bytes();
    std::vector<uint8_t> stored = {uint8_t(2 * std::strlen(column)), 0};
    for (const char* c = column; *c; ++c) stored.insert(stored.end(), {uint8_t(*c), 0});
    auto at = std::search(b.begin() + 2 * 4096, b.begin() + 3 * 4096, stored.begin(), stored.end());
    ASSERT_NE(at, b.begin() + 3 * 4096) << column;
    at[2] = 'X';
    WriteFile(f.file, b);
    EXPECT_EQ(ReadAll(f.file), Unrecognized(f.file)) << column;
    EXPECT_EQ(WriteError(f.file, [](sql::Executor& ex) { ex.execute("DROP TABLE `B`"); }), Unrecognized(f.file));
    EXPECT_EQ(f.bytes(), b);
  }
  {  // table A's definition continues on table B's definition page
    TwoTables f;
    auto b = f.bytes();
    for (int k = 0; k < 4; ++k) b[size_t(f.a_tdef) * 4096 + 4 + size_t(k)] = uint8_t(f.b_tdef >> (8 * k));
    WriteFile(f.file, b);
    {
      auto db = Database::open(f.file);
      const auto problems = write::CheckStorage(*db).problems;
      ASSERT_FALSE(problems.empty());
      EXPECT_NE(problems[0].find("claimed by table 'A' and by table 'B'"), std::string::npos) << problems[0];
    }
    EXPECT_EQ(WriteError(f.file, [](sql::Executor& ex) { ex.execute("DROP TABLE `A`"); }), Unrecognized(f.file));
    EXPECT_EQ(f.bytes(), b);
  }
  {  // the free-space map, a reference map, keeps its bits on table A's data page
    TwoTables f;
    auto b = f.bytes();
    const size_t row0 = 4096 + ((b[4096 + 14] | (b[4096 + 15] << 8)) & 0x1FFF);
    b[row0] = 0x01;
    std::fill(b.begin() + long(row0) + 1, b.begin() + 2 * 4096, uint8_t(0));
    for (int k = 0; k < 4; ++k) b[row0 + 1 + size_t(k)] = uint8_t(f.a_data >> (8 * k));
    WriteFile(f.file, b);
    {
      auto db = Database::open(f.file);
      const auto problems = write::CheckStorage(*db).problems;
      ASSERT_FALSE(problems.empty());
      EXPECT_NE(problems[0].find("claimed by the free-space map and by table 'A'"), std::string::npos) << problems[0];
    }
    EXPECT_EQ(WriteError(f.file, [](sql::Executor& ex) { ex.execute("DROP TABLE `B`"); }), Unrecognized(f.file));
    EXPECT_EQ(f.bytes(), b);
  }
}

namespace {

// Sets a bit of the usage map at `map` for a page past the end of the file
// (within the map's reach); false when the map reaches no such page.
bool MarkPageBeyondTheEnd(std::vector<uint8_t>& b, size_t page_size, RowPointer map) {
  const size_t pages = b.size() / page_size;
  const uint8_t* page = &b[size_t(map.page) * page_size];
  const size_t slots = page_size == 2048 ? 10 : 14;
  auto slot = [&](size_t r) { return size_t((page[slots + 2 * r] | (page[slots + 1 + 2 * r] << 8)) & 0x1FFF); };
  const size_t start = slot(map.row), end = map.row ? slot(map.row - 1) : page_size;
  uint8_t* row = &b[size_t(map.page) * page_size + start];
  auto le32 = [](const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24); };
  if (row[0] == 0x00) {  // inline: a start page, then one bit a page
    const uint64_t first = le32(row + 1), bits = (end - start - 5) * 8;
    const uint64_t target = std::max<uint64_t>(first, pages + 3);
    if (target - first >= bits) return false;
    row[5 + (target - first) / 8] |= uint8_t(1u << ((target - first) % 8));
    return true;
  }
  // a map of map pages: the first one covers the first (page size - 4) * 8 pages
  const uint32_t map_page = le32(row + 1);
  if (map_page == 0 || map_page >= pages) return false;
  const size_t bit = pages + 3;
  b[size_t(map_page) * page_size + 4 + bit / 8] |= uint8_t(1u << (bit % 8));
  return true;
}

}  // namespace

// A usage map that marks a page past the end of the file would hand that
// page to its table as soon as the file grows to it, so that the table and
// whatever the growing statement stores there share it. The check reports
// such a map, and a statement that would grow the file is refused before it
// writes a byte. The cases are the maps the fuzz run found: a complex-data
// table's index, MSysComplexColumns' pages with free space, a complex type
// table's own pages, and a user table's rows.
TEST(AccessdbReadDamage, UsageMapMarkingPagesBeyondTheFileIsRefused) {
  struct Case {
    const char* sample;  // "" for the two-table file
    const char* table;
    const char* which;  // "rows", "free", "index"
  };
  for (const Case c : {Case{"V2010/test2V2010.accdb", "f_904D2DB3FB9C4ADC971CF13FDB92328D_Data", "index"},
                       Case{"V2007/indexTestV2007.accdb", "MSysComplexColumns", "free"},
                       Case{"V2010/test2V2010.accdb", "MSysComplexType_UnsignedByte", "rows"},
                       Case{"", "A", "rows"}}) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.table + " " + c.which);
    TwoTables two;
    const std::string file = *c.sample ? CopyToTemp(SharedData(c.sample), "beyond.accdb") : two.file;
    RowPointer map;
    size_t page_size = 0;
    {
      auto db = Database::open(file);
      page_size = db->format().page_size;
      for (const auto& e : db->catalog()) {
        if (!e.isTable() || e.name != c.table) continue;
        auto def = db->tableAtPage(e.tdefPage(), e.name);
        map = std::string(c.which) == "rows"   ? def->owned_pages
              : std::string(c.which) == "free" ? def->free_pages
                                               : def->real_indexes.at(0).usage_map;
      }
      ASSERT_FALSE(map.isNull());
      ASSERT_TRUE(write::CheckStorage(*db).problems.empty());
    }
    auto b = ReadFile(file);
    ASSERT_TRUE(MarkPageBeyondTheEnd(b, page_size, map));
    WriteFile(file, b);
    {
      auto db = Database::open(file);
      const auto problems = write::CheckStorage(*db).problems;
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find("beyond the end of the file"), std::string::npos) << problems[0];
    }
    EXPECT_EQ(WriteError(file,
                         [](sql::Executor& ex) {
                           ex.execute("CREATE TABLE [Grows]([a] INT,[c] MEMO);");
                           ex.execute("INSERT INTO [Grows] VALUES('1', '" + std::string(5000, 'm') + "')");
                         }),
              Unrecognized(file));
    EXPECT_EQ(ReadFile(file), b);
  }
}
