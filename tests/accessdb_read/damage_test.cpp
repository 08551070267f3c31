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
}

// A usage map that marks a page past the end of the file would hand that
// page to its table as soon as the file grows to it: the check reports it.
TEST(AccessdbReadDamage, UsageMapMarkingPagesBeyondTheFileIsAProblem) {
  TwoTables f;
  RowPointer map;
  {
    auto db = Database::open(f.file);
    map = db->table("A")->owned_pages;
  }
  auto b = f.bytes();
  const uint8_t* page = &b[size_t(map.page) * 4096];
  const uint16_t start = uint16_t((page[14 + 2 * map.row] | (page[15 + 2 * map.row] << 8)) & 0x1FFF);
  const uint16_t end = map.row ? uint16_t((page[12 + 2 * map.row] | (page[13 + 2 * map.row] << 8)) & 0x1FFF) : 4096;
  const size_t row = size_t(map.page) * 4096 + start;
  if (b[row] == 0x00) {  // an inline map: its bits follow the start page
    b[row + (end - start) - 1] |= 0x80;
  } else {  // a map of map pages: the last bit of its first page
    ASSERT_EQ(b[row], 0x01);
    const uint32_t map_page = b[row + 1] | (b[row + 2] << 8) | (b[row + 3] << 16) | (uint32_t(b[row + 4]) << 24);
    ASSERT_NE(map_page, 0u);
    b[size_t(map_page) * 4096 + 4095] |= 0x80;
  }
  WriteFile(f.file, b);
  auto db = Database::open(f.file);
  const auto problems = write::CheckStorage(*db).problems;
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("beyond the end of the file"), std::string::npos) << problems[0];
}
