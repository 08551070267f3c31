// CREATE TABLE, INSERT, SELECT ... INTO, rename and DROP TABLE on copies of
// every template, each result checked three ways: reopened by the engine,
// read by mdbtools, and the storage check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "access_file_fixture.h"
#include "accessdb/name_compare.h"
#include "accessdb/write/compactor.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::EngineRows;
using testing::Templates;

class EveryTemplate : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryTemplate, CreateAndInsertAreReadBackByEngineAndMdbtools) {
  AccessCopy f(GetParam());
  ASSERT_EQ(f.run({"CREATE TABLE `Orders`([ID] INT,[Note] TEXT,[Price] CURRENCY,[When] DATETIME,[Done] BIT);",
                   "INSERT INTO [Orders] VALUES('1', 'Bob''s', '12.5', '2024-03-01 13:45:10', 1)",
                   "INSERT INTO [Orders] VALUES('2', NULL, NULL, NULL, 0)"}),
            "");
  EXPECT_EQ(f.rows("Orders"), (std::vector<std::string>{"1|Bob's|12.5000|2024-03-01 13:45:10|1",
                                                         "2|NULL|NULL|NULL|0"}));
  EXPECT_NE(f.mdbTables().find("Orders"), std::string::npos);
  std::string schema = f.mdbSchema("Orders");
  EXPECT_NE(schema.find("[Note]"), std::string::npos) << schema;
  std::string csv = f.mdbExport("Orders");
  EXPECT_NE(csv.find("1,\"Bob's\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("2,,"), std::string::npos) << csv;
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, ::testing::ValuesIn(Templates()));

// One object per name whatever the letter case, in every script, and the
// handle that ran the DDL sees it without being reopened.
TEST(AccessNames, LetterCaseNeverMakesTwoObjects) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"Orders", "ORDERS", true}, Case{"Ärger", "äRGER", true}, Case{"ΣΟΦΊΑ", "σοφία", true},
                        Case{"ΜΑΣ", "μας", true}, Case{"ДОМ Ёж", "дом ёж", true}, Case{"ŁÓDŹ", "łódź", true},
                        Case{"ＡＢ", "ａｂ", true}, Case{"Straße", "STRASSE", false}, Case{"a", "b", false},
                        Case{"x\xFF", "X\xFF", true}, Case{"\xC3", "\xE3", false}}) {
    EXPECT_EQ(SameAccessName(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(FoldAccessName(c.a) == FoldAccessName(c.b), c.same) << c.a << " " << c.b;
    EXPECT_FALSE(AccessNameLess(c.a, c.a));
    if (std::string(c.a) != c.b) {
      EXPECT_NE(AccessNameLess(c.a, c.b), AccessNameLess(c.b, c.a));
    }
  }

  AccessCopy f("templates/empty2010.accdb");
  auto db = f.openForWrite();
  sql::Executor ex(*db);
  ex.execute("CREATE TABLE `Ärger`([Имя] TEXT);");
  ASSERT_NE(db->findObject("äRGER"), nullptr);
  EXPECT_THROW(ex.execute("CREATE TABLE `ÄRGER`([x] INT);"), AccessError);
  ex.execute("INSERT INTO [ärger]([ИМЯ]) VALUES('x')");
  EXPECT_EQ(EngineRows(*db, "ÄRGER"), std::vector<std::string>{"x"});
  ex.execute("DROP TABLE [äRGER]");
  EXPECT_EQ(db->findObject("Ärger"), nullptr);
}

}  // namespace
}  // namespace accessdb

namespace accessdb {
namespace {

class EveryTestFile : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryTestFile, CreateFillCopyRenameAndDrop) {
  AccessCopy f(GetParam());
  ASSERT_EQ(f.run({"CREATE TABLE `New One`([ID] INT,[Name] TEXT,[Memo] MEMO);",
                   "INSERT INTO [New One] VALUES('1', 'a', '" + std::string(5000, 'm') + "')",
                   "INSERT INTO [New One] VALUES('2', NULL, NULL)",
                   "SELECT a1.* INTO `Copy One` FROM `New One` AS a1;", "DROP TABLE `New One`"}),
            "");
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    ex.rename("Copy One", "Final One");
  }
  auto rows = f.rows("Final One");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], "2|NULL|NULL");
  std::string tables = f.mdbTables();
  EXPECT_NE(tables.find("Final One"), std::string::npos) << tables;
  EXPECT_EQ(tables.find("New One"), std::string::npos) << tables;
  EXPECT_NE(f.mdbExport("Final One").find(std::string(5000, 'm')), std::string::npos);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    TestFiles, EveryTestFile,
    ::testing::Values("V2000/compIndexTestV2000.mdb", "V2000/delTestV2000.mdb", "V2000/fixedNumericTestV2000.mdb",
                      "V2000/indexTestV2000.mdb", "V2000/overflowTestV2000.mdb", "V2000/queryTestV2000.mdb",
                      "V2000/test2V2000.mdb", "V2000/testV2000.mdb", "V2003/testV2003.mdb",
                      "V2007/indexTestV2007.accdb", "V2007/queryTestV2007.accdb", "V2007/testV2007.accdb",
                      "V2010/binIdxTestV2010.accdb", "V2010/queryTestV2010.accdb", "V2010/test2V2010.accdb",
                      "V2010/testV2010.accdb", "adox_jet4.mdb"));

}  // namespace
}  // namespace accessdb

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::Templates;

class FreedSpace : public ::testing::TestWithParam<std::string> {};

// Pages a dropped table gave back are handed out again: copying a table and
// dropping the copy, round after round, keeps the file at the size of the
// first round, and the file stays sound and readable by mdbtools.
TEST_P(FreedSpace, RepeatedCopyAndDropKeepsTheFileSize) {
  AccessCopy f(GetParam());
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE Big ([ID] INT, [Name] TEXT(50), [Note] MEMO)");
    std::vector<std::vector<Value>> rows(1500, std::vector<Value>(3));
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i][0].setInt(int64_t(i));
      rows[i][1].setText() = "name " + std::to_string(i);
      rows[i][2].setText() = std::string(i % 7 == 0 ? 3000 : 40, char('a' + i % 26));
    }
    ex.appendRows("Big", rows);
  }
  std::vector<uintmax_t> sizes;
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(f.run({"SELECT * INTO Copy FROM Big", "DROP TABLE Copy"}), "") << "round " << round;
    sizes.push_back(std::filesystem::file_size(f.path()));
  }
  for (size_t r = 1; r < sizes.size(); ++r) EXPECT_LE(sizes[r], sizes[0] + sizes[0] / 10) << "round " << r;
  // What the last copy left at the end of the file is cut off by compacting.
  const std::vector<std::string> big = f.rows("Big");
  write::CompactResult compacted = write::CompactFile(f.path(), "");
  EXPECT_EQ(compacted.size_before, sizes.back());
  EXPECT_LT(compacted.size_after, sizes.back() * 3 / 4);
  EXPECT_EQ(std::filesystem::file_size(f.path()), compacted.size_after);
  EXPECT_FALSE(std::filesystem::exists(f.path() + ".compacting"));
  EXPECT_EQ(f.rows("Big"), big);
  EXPECT_EQ(f.run({"SELECT * INTO Kept FROM Big"}), "");
  EXPECT_EQ(f.rows("Kept"), f.rows("Big"));
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  int status = 0;
  const std::string csv = f.mdbExport("Kept", &status);
  EXPECT_EQ(status, 0) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1501);
}

INSTANTIATE_TEST_SUITE_P(Templates, FreedSpace, ::testing::ValuesIn(Templates()));

// Page 1 has room for an inline free-space map of about 31 000 pages (125 MB
// with 4 KB pages). A file past that keeps its free pages in a reference map
// (usage-map pages of type 0x05), as Access's large files do, and hands
// them out again. The file is lengthened with pages nobody owns (zeros, in
// no map), so that it stays sparse on disk; a second case frees pages below
// the inline map's window, which a map that could only move forward would
// lose too.
class FreedSpaceBeyondInlineMap : public ::testing::TestWithParam<std::string> {};

TEST_P(FreedSpaceBeyondInlineMap, FreedPagesAreKeptInAReferenceMapAndReused) {
  for (const bool lengthen : {true, false}) {
    SCOPED_TRACE(lengthen ? "file past the inline map's reach" : "pages below the inline map's window");
    AccessCopy f(GetParam());
    constexpr uintmax_t kPage = 4096, kPages = 40000;
    if (lengthen) std::filesystem::resize_file(f.path(), kPages * kPage);
    ASSERT_EQ(f.run({"CREATE TABLE Big ([ID] INT, [Name] TEXT(50), [Note] MEMO)"}), "");
    {
      auto db = f.openForWrite();
      std::vector<std::vector<Value>> rows(600, std::vector<Value>(3));
      for (size_t i = 0; i < rows.size(); ++i) {
        rows[i][0].setInt(int64_t(i));
        rows[i][1].setText() = "name " + std::to_string(i);
        rows[i][2].setText() = std::string(i % 5 == 0 ? 3000 : 40, char('a' + i % 26));
      }
      sql::Executor(*db).appendRows("Big", rows);
    }
    auto page1 = [&] {  // the file is too long to read whole
      std::vector<uint8_t> p(kPage);
      std::ifstream in(f.path(), std::ios::binary);
      in.seekg(std::streamoff(kPage));
      in.read(reinterpret_cast<char*>(p.data()), std::streamsize(kPage));
      return p;
    };
    auto row0 = [](const std::vector<uint8_t>& p1) { return size_t((p1[14] | (p1[15] << 8)) & 0x1FFF); };
    if (!lengthen) {  // the inline map's window now starts past every page of the file
      std::vector<uint8_t> b = testing::ReadFileBytes(f.path());
      const size_t at = kPage + row0(page1());
      ASSERT_EQ(b[at], 0x00);
      const uint32_t window = uint32_t(b.size() / kPage + 8);
      for (int k = 0; k < 4; ++k) b[at + 1 + size_t(k)] = uint8_t(window >> (8 * k));
      testing::WriteFileBytes(f.path(), b);
    }
    std::vector<uintmax_t> sizes;
    for (int round = 0; round < 4; ++round) {
      ASSERT_EQ(f.run({"SELECT * INTO Copy FROM Big", "DROP TABLE Copy"}), "") << "round " << round;
      sizes.push_back(std::filesystem::file_size(f.path()));
    }
    const std::vector<uint8_t> p1 = page1();
    EXPECT_EQ(p1[row0(p1)], 0x01);  // a reference map now
    // Round 1 grew the file by the copy; its DROP made one of the freed pages
    // the map's own, which round 2 makes up for; later rounds reuse the rest.
    EXPECT_LE(sizes.back(), sizes.front() + kPage);
    EXPECT_EQ(sizes.back(), sizes[1]);
    ASSERT_EQ(f.run({"SELECT * INTO Copy FROM Big"}), "");
    EXPECT_EQ(std::filesystem::file_size(f.path()), sizes.back());
    EXPECT_EQ(f.rows("Copy"), f.rows("Big"));
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
    int status = 0;
    const std::string csv = f.mdbExport("Copy", &status);
    EXPECT_EQ(status, 0) << csv.substr(0, 300);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 601);
  }
}

INSTANTIATE_TEST_SUITE_P(Templates, FreedSpaceBeyondInlineMap,
                         ::testing::Values("templates/empty2003.mdb", "templates/empty2016.accdb"));

}  // namespace
}  // namespace accessdb
