// CREATE TABLE, INSERT, SELECT ... INTO, rename and DROP TABLE on copies of
// every template, each result checked three ways: reopened by the engine,
// read by mdbtools, and the storage check.
#include <gtest/gtest.h>

#include "access_file_fixture.h"
#include "accessdb/name_compare.h"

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
    if (std::string(c.a) != c.b) EXPECT_NE(AccessNameLess(c.a, c.b), AccessNameLess(c.b, c.a));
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
