// "Send Table/s To Access" against fake back ends: statements, the trap with
// its "sql: " line, values, overwrite, customization, failed CREATE.
#include <gtest/gtest.h>

#include <QFile>

#include "transfer/reject_file.h"

#include "tests/transfer/transfer_fixture.h"
#include "transfer/sqlserver_to_access.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

class SqlServerToAccess : public ::testing::Test, public TransferFixture {
 protected:
  void addOrders() {
    env.sql_server.addTable("Orders", {MakeField("ID", ado::kInteger), MakeField("Note", ado::kVarWChar, 50)},
                            Rows{{Value{int64_t{1}}, Value{std::string("Bob's")}},
                                 {Value{int64_t{2}}, Value{data::Null{}}}});
  }
};

TEST_F(SqlServerToAccess, NoCurrentEntryAsksForATable) {
  AppendEntry(&list2, "Orders", kKindTable);
  SendTablesToAccess(parts());
  EXPECT_EQ(env.script().messages(), QStringList{"Please select a table to send."});
  EXPECT_TRUE(env.access.connectionStrings().empty());
}

TEST_F(SqlServerToAccess, WorkedExampleThroughInsertStatements) {
  addOrders();
  env.access.supports_bulk = false;
  addSelected(list2, "Orders");
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.script().shown.empty());
  const std::vector<std::string> expected{"CREATE TABLE `Orders`([ID] INT,[Note] TEXT(50));",
                                          "INSERT INTO [Orders] VALUES('1', 'Bob''s')",
                                          "INSERT INTO [Orders] VALUES('2', NULL)", "CLOSE"};
  EXPECT_EQ(env.access.log, expected);
  EXPECT_EQ(env.sql_server.statementsStartingWith("OPEN"), std::vector<std::string>{"OPEN SELECT * FROM [Orders]"});
  EXPECT_EQ(entries(list1), QStringList{"Orders"});
  EXPECT_EQ(EntryKind(&list1, 0), kKindTable);
  EXPECT_EQ(env.access.connectionStrings(),
            std::vector<std::string>{"PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/ferrolink-fake.mdb;"
                                     "JET OLEDB:Database Password="});
  EXPECT_EQ(env.sql_server.open_connections, 0);
  EXPECT_EQ(env.access.open_connections, 0);
}

TEST_F(SqlServerToAccess, BulkPathStoresTypedValuesEmptyTextAsNull) {
  env.sql_server.addTable("T",
                          {MakeField("a", ado::kVarWChar, 10), MakeField("b", ado::kBoolean),
                           MakeField("c", ado::kDouble), MakeField("d", ado::kVarWChar, 10)},
                          Rows{{Value{std::string("True")}, Value{true}, Value{3.14}, Value{std::string("")}}});
  addSelected(list2, "T");
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.access.logged("CREATE TABLE `T`([a] TEXT(10),[b] SMALLINT,[c] DOUBLE,[d] TEXT(10));"));
  EXPECT_TRUE(env.access.logged("BULK T(a,b,c,d)"));
  const Rows expected{{Value{std::string("True")}, Value{true}, Value{3.14}, Value{data::Null{}}}};
  EXPECT_EQ(env.access.inserted["T"], expected);
}

TEST_F(SqlServerToAccess, LongTablesAreStoredInPortionsInOrder) {
  Rows rows;
  for (int i = 0; i < 45000; ++i) rows.push_back({Value{int64_t{i}}});
  env.sql_server.addTable("Big", {MakeField("n", ado::kInteger)}, rows);
  addSelected(list2, "Big");
  SendTablesToAccess(parts());
  EXPECT_EQ(env.access.statementsStartingWith("BULK Big").size(), 3u);
  EXPECT_EQ(env.access.statementsStartingWith("FINISH Big").size(), 3u);
  EXPECT_EQ(env.access.inserted["Big"], rows);
  EXPECT_EQ(entries(list1), QStringList{"Big"});
}

// A refused row costs no message box of its own: it goes, with the
// engine's text, to the table's reject file beside the Access file, and
// the table is reported once.
TEST_F(SqlServerToAccess, ARefusedRowGoesToTheRejectFileAndTheCopyGoesOn) {
  const QString path = RefusedRowsPath("/tmp/ferrolink-fake.mdb", "Orders");
  QFile::remove(path);
  addOrders();
  env.access.supports_bulk = false;
  env.access.failStatementsContaining("'Bob''s'");
  addSelected(list2, "Orders");
  SendTablesToAccess(parts());
  EXPECT_EQ(path, "/tmp/ferrolink-fake.mdb - Orders - refused rows.txt");
  EXPECT_EQ(env.script().messages(), QStringList{"Orders: 1 of 2 rows refused; see " + path});
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(env.access.logged("INSERT INTO [Orders] VALUES('2', NULL)"));
  EXPECT_EQ(entries(list1), QStringList{"Orders"});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString refused = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(refused.startsWith("row 1: Fake failure: INSERT INTO [Orders] VALUES('1', 'Bob''s')\n")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("  ID = 1\n  Note = Bob's\n")) << refused.toStdString();
  QFile::remove(path);
}

TEST_F(SqlServerToAccess, ARefusedBulkRowGoesToTheRejectFile) {
  const QString path = RefusedRowsPath("/tmp/ferrolink-fake.mdb", "Orders");
  addOrders();
  env.access.fail_bulk_row = 0;
  addSelected(list2, "Orders");
  SendTablesToAccess(parts());
  EXPECT_EQ(env.script().messages(), QStringList{"Orders: 1 of 2 rows refused; see " + path});
  ASSERT_EQ(env.access.inserted["Orders"].size(), 1u);
  EXPECT_EQ(env.access.inserted["Orders"][0][0], Value{int64_t{2}});
  QFile::remove(path);
}

TEST_F(SqlServerToAccess, ATableWhoseCreateFailsGetsNoRows) {
  addOrders();
  env.sql_server.addTable("Other", {MakeField("x", ado::kInteger)}, Rows{{Value{int64_t{9}}}});
  env.access.failStatementsContaining("CREATE TABLE `Orders`");
  addSelected(list2, "Other");
  addSelected(list2, "Orders");
  SendTablesToAccess(parts());
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].contains("at line 138"));
  EXPECT_TRUE(env.script().messages()[0].endsWith("sql: CREATE TABLE `Orders`([ID] INT,[Note] TEXT(50));"));
  EXPECT_TRUE(env.access.inserted["Orders"].empty());
  EXPECT_TRUE(env.access.statementsStartingWith("BULK Orders").empty());
  EXPECT_EQ(env.access.inserted["Other"].size(), 1u);  // the next table still goes
  EXPECT_EQ(entries(list1), QStringList{"Other"});
}

// ---- Overwrite: the new table is built aside and replaces the old one whole ----

TEST_F(SqlServerToAccess, OverwriteYesBuildsAsideThenReplacesAndRelistsNoSkips) {
  addOrders();
  env.sql_server.addTable("Skip", {MakeField("x", ado::kInteger)});
  AppendEntry(&list1, "Orders", kKindTable);
  AppendEntry(&list1, "ORDERS", kKindTable);
  AppendEntry(&list1, "skip", kKindTable);
  addSelected(list2, "Orders");
  addSelected(list2, "Skip");
  env.script().answerNo();   // Skip
  env.script().answerYes();  // Orders
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.script().shown.size() == 2) << env.script().messages().join("\n").toStdString();
  EXPECT_TRUE(env.sql_server.statementsStartingWith("OPEN SELECT * FROM [Skip]").empty());
  EXPECT_EQ(env.access.statements,
            (std::vector<std::string>{"CREATE TABLE `~ferrolink Orders`([ID] INT,[Note] TEXT(50));",
                                      "REPLACE Orders WITH ~ferrolink Orders"}));
  EXPECT_EQ(env.access.inserted["~ferrolink Orders"].size(), 2u);
  EXPECT_EQ(entries(list1), QStringList({"ORDERS", "skip", "Orders"}));
}

TEST_F(SqlServerToAccess, OverwriteThatFailsOnTheWayKeepsTheOldTableAndRemovesTheNewOne) {
  struct Case {
    const char* fail;  // what the Access side refuses
    int line;          // the step the report names
    bool built;        // whether the new table was created (and must go again)
  };
  for (const Case& c : {Case{"CREATE TABLE", 138, false}, Case{"BULK", 140, true}, Case{"REPLACE", 134, true}}) {
    SCOPED_TRACE(c.fail);
    env.access = FakeDatabase();
    env.script().shown.clear();
    list1.clear();
    list2.clear();
    addOrders();
    AppendEntry(&list1, "Orders", kKindTable);
    addSelected(list2, "Orders");
    env.script().answerYes();
    env.access.failStatementsContaining(c.fail);
    SendTablesToAccess(parts());
    ASSERT_EQ(env.script().messages().size(), 1) << env.script().messages().join("\n").toStdString();
    EXPECT_TRUE(env.script().messages()[0].contains(QStringLiteral("at line %1").arg(c.line)))
        << env.script().messages()[0].toStdString();
    for (const std::string& s : env.access.statements)
      EXPECT_TRUE(s.find("[Orders]") == std::string::npos && s.find("`Orders`") == std::string::npos)
          << "the old table was touched: " << s;
    EXPECT_EQ(env.access.logged("DROP TABLE [~ferrolink Orders]"), c.built);
    EXPECT_EQ(entries(list1), QStringList{"Orders"});
  }
}

TEST_F(SqlServerToAccess, LeftoverOfAKilledOverwriteIsDroppedBeforeTheNewOneIsBuilt) {
  addOrders();
  env.access.schema = {{"~FERROLINK orders", "TABLE"}, {"Orders", "TABLE"}};
  AppendEntry(&list1, "Orders", kKindTable);
  addSelected(list2, "Orders");
  env.script().answerYes();
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.script().shown.size() == 1) << env.script().messages().join("\n").toStdString();
  ASSERT_GE(env.access.statements.size(), 2u);
  EXPECT_EQ(env.access.statements[0], "DROP TABLE [~ferrolink Orders]");
  EXPECT_EQ(env.access.statements[1], "CREATE TABLE `~ferrolink Orders`([ID] INT,[Note] TEXT(50));");
}

TEST_F(SqlServerToAccess, AMissingSourceTableIsReportedOnce) {
  addSelected(list2, "Gone");
  SendTablesToAccess(parts());
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].contains("at line 118"));
  EXPECT_TRUE(env.access.statementsStartingWith("CREATE").empty());
}

TEST_F(SqlServerToAccess, AnUnreachableServerIsReportedAndNothingIsSent) {
  addOrders();
  addSelected(list2, "Orders");
  env.sql_server.failStatementsContaining("OPEN CONNECTION");
  SendTablesToAccess(parts());
  ASSERT_GE(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].contains("at line 108"));
  EXPECT_TRUE(env.access.statementsStartingWith("CREATE").empty());
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

TEST_F(SqlServerToAccess, CustomizedStatementEndsWithAParenthesis) {
  env.sql_server.addTable("T", {MakeField("2013", ado::kInteger), MakeField("Name", ado::kVarWChar, 20)},
                          Rows{{Value{int64_t{1}}, Value{std::string("abc")}}});
  addSelected(list2, "T");
  check16.setChecked(true);
  QString type_seen;
  OnNextForm3([&](Form3& f) {
    type_seen = f.mType;
    f.PushButton2->click();
  });
  SendTablesToAccess(parts());
  EXPECT_EQ(type_seen, "ACCESS");
  EXPECT_TRUE(env.access.logged("CREATE TABLE `T`([newfieldname0] INT,[Name] VARCHAR(20))")) << env.access.log[0];
  EXPECT_TRUE(env.access.logged("BULK T(newfieldname0,Name)"));
  EXPECT_TRUE(env.sql_server.logged("OPEN SELECT top 1 * FROM [T]"));
  EXPECT_EQ(entries(list1), QStringList{"T"});
}

TEST_F(SqlServerToAccess, CancelledCustomizationSendsNothing) {
  addOrders();
  addSelected(list2, "Orders");
  check16.setChecked(true);
  OnNextForm3([](Form3& f) { f.close(); });
  SendTablesToAccess(parts());
  EXPECT_TRUE(env.access.statementsStartingWith("CREATE").empty());
  EXPECT_EQ(env.access.open_connections, 0);
  EXPECT_EQ(env.sql_server.open_connections, 0);
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

}  // namespace
}  // namespace ferrolink::testing
