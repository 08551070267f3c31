// Delete and rename on copies of files made by Microsoft Access, through our
// engine, with mdbtools checking what ended up in the file.
#include <gtest/gtest.h>

#include "connect/access_catalog.h"
#include "shell/kit/object_kinds.h"
#include "manage/access_management.h"
#include "tests/manage/access_file_fixture.h"
#include "tests/manage/manage_fixture.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

using testing::Entries;
using testing::Fill;
using testing::MdbExport;
using testing::MdbQueries;
using testing::MdbTables;
using testing::Select;

class AccessManagementOnFile : public ::testing::TestWithParam<const char*>, public testing::WindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(copy.ok());
    logins.access() = {copy.path(), ""};
    Fill(&list1, {"Table1:TABLE", "Table2:TABLE", "Table3:TABLE"});
    table1_rows = MdbExport(copy.path(), "Table1");
    ASSERT_FALSE(table1_rows.isEmpty());
  }
  QStringList Reports() { return env.script().reports(); }
  // The rows of a table under another name: same CSV after the header.
  QString RowsOf(const QString& table) { return MdbExport(copy.path(), table); }

  testing::AccessFileCopy copy{GetParam()};
  testing::TestEnv env;
  QString table1_rows;
};

TEST_P(AccessManagementOnFile, DeleteDropsTheSelectedTablesFromTheFile) {
  Select(&list1, {0, 2}, 0);
  DeleteAccessObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table2", "Table4"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE"}));
}

TEST_P(AccessManagementOnFile, DeleteOfATableThatIsGoneReportsItAndKeepsTheEntry) {
  Fill(&list1, {"Table1:TABLE", "Ghost:TABLE"});
  Select(&list1, {0, 1}, 0);
  DeleteAccessObjects(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("Ghost")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton1_Click at line 106"));
  EXPECT_EQ(Entries(&list1), QStringList({"Ghost:TABLE"}));
  EXPECT_FALSE(MdbTables(copy.path()).contains("Table1"));
}

TEST_P(AccessManagementOnFile, RenameMovesTheRowsToTheNewName) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Renamed Table");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Renamed Table", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Renamed Table"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "Table3:TABLE", "Renamed Table:TABLE"}));
}

TEST_P(AccessManagementOnFile, RenameToOtherLetterCaseKeepsTheTable) {
  Select(&list1, {0}, 0);
  env.script().answerInput("TABLE1");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"TABLE1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("TABLE1"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "Table3:TABLE", "TABLE1:TABLE"}));
}

TEST_P(AccessManagementOnFile, RenameToItsOwnNameChangesNothing) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Table1");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty());
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Table1"), table1_rows);
}

TEST_P(AccessManagementOnFile, OverwriteReplacesTheOtherTable) {
  Select(&list1, {0}, 0);
  env.script().answerInput("table3");
  env.script().answerYes();
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table2", "Table4", "table3"}));
  EXPECT_EQ(RowsOf("table3"), table1_rows);
  EXPECT_EQ(Entries(&list1), QStringList({"Table2:TABLE", "table3:TABLE"}));
}

TEST_P(AccessManagementOnFile, DecliningTheOverwriteLeavesTheFileAlone) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Table2");
  env.script().answerNo();
  const QString table2_rows = RowsOf("Table2");
  RenameAccessObject(Parts(env));
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(RowsOf("Table1"), table1_rows);
  EXPECT_EQ(RowsOf("Table2"), table2_rows);
  EXPECT_EQ(list1.count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Files, AccessManagementOnFile,
                         ::testing::Values("V2000/testV2000.mdb", "V2010/testV2010.accdb", "access97/tables"));

class AccessQueryManagementOnFile : public AccessManagementOnFile {
 protected:
  // The stored queries our engine lists. In queryTestV2010.accdb the catalog
  // row of SelectQuery lives on an overflow row: its header slot carries the
  // 0x4000 flag and points to the data elsewhere. A drop sets the deleted
  // flag on the header slot only, as Microsoft Access and Jackcess do;
  // mdbtools reads 0x4000 itself as "deleted" and picks the overflow data up
  // as an ordinary row, so it keeps listing the old name there. mdbtools is
  // asked only for the .mdb file, whose query rows are plain.
  QStringList EngineViews() {
    testing::TestEnv probe;
    QStringList views;
    if (auto entries = GetAccessTables(probe, logins, copy.path()))
      for (const auto& e : *entries)
        if (e.kind == kKindView) views << e.name;
    return views;
  }
  bool MdbtoolsReadsQueries() const { return copy.path().endsWith(".mdb"); }
};

TEST_P(AccessQueryManagementOnFile, QueryRenameKeepsItsDefinition) {
  const QString sql = testing::MdbTool("mdb-queries", {copy.path(), "SelectQuery"});
  ASSERT_FALSE(sql.isEmpty());
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  env.script().answerInput("Chosen Rows");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(env.script().shown.size(), 1u);  // no overwrite question for a query
  EXPECT_TRUE(EngineViews().contains("Chosen Rows"));
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  if (MdbtoolsReadsQueries()) {
    const QStringList queries = MdbQueries(copy.path());
    EXPECT_TRUE(queries.contains("Chosen Rows"));
    EXPECT_FALSE(queries.contains("SelectQuery"));
  }
  EXPECT_EQ(testing::MdbTool("mdb-queries", {copy.path(), "Chosen Rows"}), sql);
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "Chosen Rows:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, QueryRenameToANameTakenIsRefusedAndTheListKeepsTheOldName) {
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  env.script().answerInput("table2");
  RenameAccessObject(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("already exists")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton6_Click at line 114"));
  EXPECT_TRUE(EngineViews().contains("SelectQuery"));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "SelectQuery:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, QueryRenameToOtherLetterCaseKeepsTheQuery) {
  const QString sql = testing::MdbTool("mdb-queries", {copy.path(), "SelectQuery"});
  Fill(&list1, {"SelectQuery:VIEW", "Table1:TABLE"});
  Select(&list1, {0}, 0);
  env.script().answerInput("SELECTQUERY");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_TRUE(EngineViews().contains("SELECTQUERY"));
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  EXPECT_EQ(testing::MdbTool("mdb-queries", {copy.path(), "SELECTQUERY"}), sql);
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE", "SELECTQUERY:VIEW"}));
}

TEST_P(AccessQueryManagementOnFile, DeleteDropsAStoredQuery) {
  Fill(&list1, {"Table1:TABLE", "SelectQuery:VIEW"});
  Select(&list1, {1}, 1);
  DeleteAccessObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_FALSE(EngineViews().contains("SelectQuery"));
  if (MdbtoolsReadsQueries()) {
    EXPECT_FALSE(MdbQueries(copy.path()).contains("SelectQuery"));
  }
  EXPECT_EQ(MdbTables(copy.path()), QStringList({"Table1", "Table2", "Table3"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Table1:TABLE"}));
}

INSTANTIATE_TEST_SUITE_P(Files, AccessQueryManagementOnFile,
                         ::testing::Values("V2000/queryTestV2000.mdb", "V2010/queryTestV2010.accdb", "access97/queries"));

}  // namespace
}  // namespace ferrolink
