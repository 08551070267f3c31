// Every column type round-trips through INSERT and SELECT ... INTO; long
// values of every size class; names with blanks and non-Latin letters;
// failing statements leave the file exactly as it was.
#include <gtest/gtest.h>

#include "access_file_fixture.h"
#include "accessdb/error.h"
#include "accessdb/file/pager.h"
#include "accessdb/page/data_page.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::ReadFileBytes;

const char* kAllTypes =
    "CREATE TABLE `All Types`([t] TEXT(10),[vc] VarChar (50),[m] MEMO,[b] BIT,[y] BYTE,[s] SMALLINT,"
    "[i] INT,[r] REAL,[f] FLOAT,[n] NUMERIC(10,3),[c] CURRENCY,[d] DATETIME,[g] UNIQUEIDENTIFIER,"
    "[bin] VARBINARY(8),[ole] IMAGE,[id] COUNTER)";

TEST(StorageTypes, EveryTypeRoundTripsOnEveryTemplate) {
  for (const auto& name : testing::Templates()) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    ASSERT_EQ(f.run({kAllTypes,
                     "INSERT INTO [All Types] VALUES('abc', 'Ωμέγα', 'long text', 1, '255', '-32768', "
                     "'2147483647', '1.5', '-2.25e10', '-1234.5678', '922337203685477.5807', "
                     "'1899-12-29 06:00:00', '{00112233-4455-6677-8899-AABBCCDDEEFF}', 'ab', 'x', NULL)",
                     "INSERT INTO [All Types] VALUES(NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, "
                     "NULL, NULL, NULL, NULL, NULL, NULL, NULL)"}),
              "");
    auto rows = f.rows("All Types");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "abc|Ωμέγα|long text|1|255|-32768|2147483647|1.5|-2.25e+10|-1234.568|922337203685477.5807|"
              "1899-12-29 06:00:00|{00112233-4455-6677-8899-AABBCCDDEEFF}|61006200|7800|1");
    EXPECT_EQ(rows[1], "NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|2");
    std::string csv = f.mdbExport("All Types");
    EXPECT_NE(csv.find("\"abc\",\"Ωμέγα\",\"long text\",1,255,-32768,2147483647"), std::string::npos) << csv;

    ASSERT_EQ(f.run({"SELECT a1.* INTO `Copy` FROM `All Types` AS a1;"}), "");
    auto copied = f.rows("Copy");
    EXPECT_EQ(copied, rows);
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  }
}

TEST(StorageTypes, BigIntOnlyWhereTheVersionHasIt) {
  AccessCopy old("templates/empty2010.accdb");
  EXPECT_EQ(old.run({"CREATE TABLE t ([a] BIGINT)"}), "Syntax error in field definition.");
  AccessCopy f("templates/empty2016.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([a] BIGINT)", "INSERT INTO t VALUES('-9223372036854775808')"}), "");
  EXPECT_EQ(f.rows("t"), std::vector<std::string>{"-9223372036854775808"});
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(StorageTypes, TablesWithOnlyFixedColumnsStoreRowsWithoutVariableTrailer) {
  // As Access stores them: [count][fixed part][null mask], no end-of-data
  // offset and no var count (17 bytes for these columns).
  for (const auto& name : testing::Templates()) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    ASSERT_EQ(f.run({"CREATE TABLE Fx ([a] LONG, [b] SMALLINT, [c] FLOAT, [d] BIT)",
                     "INSERT INTO Fx VALUES('1', '32767', '2.5', 1)", "INSERT INTO Fx VALUES(NULL, '-1', NULL, 0)"}),
              "");
    EXPECT_EQ(f.rows("Fx"), (std::vector<std::string>{"1|32767|2.5|1", "NULL|-1|NULL|0"}));
    EXPECT_EQ(f.mdbExport("Fx"), "a,b,c,d\n1,32767,2.5,1\n,-1,,0\n");
    auto db = f.openForRead();
    const uint32_t tdef = db->table("Fx")->tdef_page;
    std::vector<size_t> sizes;
    for (uint32_t n = 1; n < db->pager().pageCount(); ++n) {
      const uint8_t* p = db->pager().page(n);
      if (p[0] != page_type::kData) continue;
      DataPage page(p, db->format());
      RowBounds b;
      for (uint16_t r = 0; page.owner() == tdef && page.bounds(r, &b); ++r) sizes.push_back(b.end - b.start);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{17, 17}));
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  }
}

TEST(StorageTypes, LongValuesInlineSinglePageAndChains) {
  for (const char* name : {"templates/empty2003.mdb", "templates/empty2019.accdb"}) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    std::string small(40, 'a'), page(3000, 'b'), chain;
    for (int i = 0; i < 30000; ++i) chain += char('a' + i % 26);
    std::string unicode;
    for (int i = 0; i < 1500; ++i) unicode += "Жж";
    ASSERT_EQ(f.run({"CREATE TABLE m ([k] INT, [v] MEMO, [o] LONGBINARY)",
                     "INSERT INTO m VALUES('1', '" + small + "', '" + small + "')",
                     "INSERT INTO m VALUES('2', '" + page + "', NULL)",
                     "INSERT INTO m VALUES('3', '" + chain + "', '" + chain + "')",
                     "INSERT INTO m VALUES('4', '" + unicode + "', NULL)"}),
              "");
    auto db = f.openForRead();
    auto cur = db->scan(db->table("m"));
    std::vector<std::string> memos;
    std::vector<size_t> ole_sizes;
    while (cur->next()) {
      memos.push_back(cur->row()[1].text);
      ole_sizes.push_back(cur->row()[2].isNull() ? 0 : cur->row()[2].bytes.size());
    }
    EXPECT_EQ(memos, (std::vector<std::string>{small, page, chain, unicode}));
    EXPECT_EQ(ole_sizes, (std::vector<size_t>{80, 0, 60000, 0}));  // text stored as UTF-16
    std::string csv = f.mdbExport("m");
    EXPECT_NE(csv.find(page), std::string::npos);
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  }
}

TEST(StorageNames, BlanksAndNonLatinLettersInTableAndFieldNames) {
  AccessCopy f("templates/empty2007.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE `Заказы клиентов`([Имя поля] TEXT,[数量] INT,[Ünïcødé name] MEMO);",
                   "INSERT INTO [Заказы клиентов] VALUES('Пётр', '3', 'ça va')"}),
            "");
  EXPECT_EQ(f.rows("Заказы клиентов"), std::vector<std::string>{"Пётр|3|ça va"});
  EXPECT_NE(f.mdbTables().find("Заказы клиентов"), std::string::npos);
  EXPECT_NE(f.mdbSchema("Заказы клиентов").find("[数量]"), std::string::npos);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(StorageErrors, AccessMessagesAndNothingChanged) {
  AccessCopy f("templates/empty2010.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([a] TEXT(3), [b] BYTE, [c] INT NOT NULL)"}), "");
  auto before = ReadFileBytes(f.path());
  EXPECT_EQ(f.run({"CREATE TABLE T ([x] INT)"}), "Table 'T' already exists.");
  EXPECT_EQ(f.run({"CREATE TABLE u ([x] SQL_VARIANT)"}), "Syntax error in field definition.");
  EXPECT_EQ(f.run({"CREATE TABLE u ([x] TEXT(300))"}), "Size of field 'x' is too long.");
  EXPECT_EQ(f.run({"INSERT INTO [nope] VALUES('1')"}), "Could not find output table 'nope'.");
  EXPECT_EQ(f.run({"INSERT INTO [t] VALUES('1', '2')"}),
            "Number of query values and destination fields are not the same.");
  EXPECT_EQ(f.run({"INSERT INTO [t] VALUES('abcd', '1', '1')"}),
            "The field is too small to accept the amount of data you attempted to add. Try inserting or "
            "pasting less data.");
  EXPECT_EQ(f.run({"INSERT INTO [t] VALUES('a', '256', '1')"}), "Overflow.");
  EXPECT_EQ(f.run({"INSERT INTO [t] VALUES('a', 'x', '1')"}), "Data type mismatch in criteria expression.");
  EXPECT_EQ(f.run({"INSERT INTO [t] VALUES('a', '1', NULL)"}),
            "The field 't.c' cannot contain a Null value because the Required property for this field is "
            "set to True. Enter a value in this field.");
  EXPECT_EQ(f.run({"DROP TABLE [nope]"}), "Table 'nope' does not exist.");
  EXPECT_EQ(f.run({"SELECT a1.* INTO `t` FROM `t` AS a1;"}), "Table 't' already exists.");
  EXPECT_EQ(ReadFileBytes(f.path()), before);
}

TEST(StorageDrop, DropFreesPagesAndRemovesCatalogRowsAndAces) {
  AccessCopy f("templates/empty2003.mdb");
  std::vector<std::string> statements = {"CREATE TABLE a ([k] INT, [v] MEMO)"};
  for (int i = 0; i < 300; ++i)
    statements.push_back("INSERT INTO a VALUES('" + std::to_string(i) + "', '" + std::string(100 + i * 20, 'x') + "')");
  ASSERT_EQ(f.run(statements), "");
  ASSERT_EQ(f.rows("a").size(), 300u);
  ASSERT_EQ(f.run({"DROP TABLE `a`;"}), "");
  EXPECT_EQ(f.mdbTables().find("a\n"), std::string::npos);
  EXPECT_THROW(f.rows("a"), AccessError);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  // The name is free again and the new table starts empty.
  ASSERT_EQ(f.run({"CREATE TABLE a ([k] INT)", "INSERT INTO a VALUES('7')"}), "");
  EXPECT_EQ(f.rows("a"), std::vector<std::string>{"7"});
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(StorageDrop, TableInARelationshipIsKept) {
  AccessCopy f("V2000/indexTestV2000.mdb");
  auto before = ReadFileBytes(f.path());
  EXPECT_EQ(f.run({"DROP TABLE [Table1]"}),
            "Cannot delete this index or table. It is either the current index or it is used in a relationship.");
  EXPECT_EQ(ReadFileBytes(f.path()), before);
}

TEST(StorageRename, TableAndQueryRenamedInPlace) {
  AccessCopy f("V2003/testV2003.mdb");
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    ASSERT_TRUE(ex.tableExists("Table1"));
    ex.rename("Table1", "Renamed Table");
    EXPECT_FALSE(ex.tableExists("Table1"));
    EXPECT_TRUE(ex.tableExists("renamed table"));
    EXPECT_THROW(ex.rename("Renamed Table", "Table2"), AccessError);
  }
  EXPECT_NE(f.mdbTables().find("Renamed Table"), std::string::npos);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

TEST(StorageQueries, DropAndRenameStoredQueries) {
  AccessCopy f("V2007/queryTestV2007.accdb");
  std::string before = testing::Run("mdb-queries -1 " + testing::Quote(f.path()) + " 2>&1");
  ASSERT_NE(before.find("SelectQuery"), std::string::npos) << before;
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    ex.rename("SelectQuery", "Select Query Renamed");
    ex.execute("DROP TABLE `DeleteQuery`;");
  }
  std::string after = testing::Run("mdb-queries -1 " + testing::Quote(f.path()) + " 2>&1");
  EXPECT_NE(after.find("Select Query Renamed"), std::string::npos) << after;
  EXPECT_EQ(after.find("DeleteQuery"), std::string::npos) << after;
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace accessdb
