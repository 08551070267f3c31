// "Send Table/s To SQL Server" against fake back ends: statements, order,
// overwrite question, customization hand-over, rollback on failure.
#include <gtest/gtest.h>

#include "tests/transfer/transfer_fixture.h"
#include "transfer/access_to_sqlserver.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

data::DateTime Date(int y, int m, int d) { return data::DateTime{y, uint8_t(m), uint8_t(d)}; }

class AccessToSqlServer : public ::testing::Test, public TransferFixture {
 protected:
  void addCustomers() {
    env.access.addTable("Customers", {MakeField("Name", ado::kVarWChar, 50), MakeField("2013", ado::kDate)},
                        Rows{{Value{std::string("Ann")}, Value{Date(2013, 1, 2)}},
                             {Value{std::string("Bob")}, Value{data::Null{}}}});
  }
  std::vector<std::string> sqlLog() const { return env.sql_server.log; }
};

TEST_F(AccessToSqlServer, NoCurrentEntryAsksForATableAndOpensNothing) {
  AppendEntry(&list1, "Customers", kKindTable);
  SendTablesToSqlServer(parts());
  EXPECT_EQ(env.script().messages(), QStringList{"Please select a table"});
  EXPECT_TRUE(env.sql_server.connectionStrings().empty());
  EXPECT_TRUE(env.access.connectionStrings().empty());
}

TEST_F(AccessToSqlServer, WorkedExampleTableAndQuery) {
  translate_queries = false;  // the query's Access SQL unchanged
  addCustomers();
  env.access.queries["Big Orders"] = "  SELECT * FROM Orders WHERE Total > 100;\r\n";
  addSelected(list1, "Customers");
  addSelected(list1, "Big Orders", kKindView);
  SendTablesToSqlServer(parts());

  EXPECT_TRUE(env.script().shown.empty());
  const std::vector<std::string> expected{
      // entries run from the bottom of the list up: the query first
      "BEGIN TRANSACTION",
      "CREATE VIEW [Big Orders] AS SELECT * FROM Orders WHERE Total > 100;",
      "COMMIT",
      "BEGIN TRANSACTION",
      "CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[Name] NVARCHAR(50),[newfieldname0] DATETIME2)",
      "BULK Customers(tempid0,Name,newfieldname0)",
      "FINISH Customers",
      "ALTER TABLE [Customers] DROP COLUMN [tempid0]",
      "sp_rename N'[Customers].[newfieldname0]', N'2013', 'COLUMN'",
      "COMMIT",
      "CLOSE"};
  EXPECT_EQ(sqlLog(), expected);
  const Rows expected_rows{{Value{int64_t{0}}, Value{std::string("Ann")}, Value{Date(2013, 1, 2)}},
                           {Value{int64_t{1}}, Value{std::string("Bob")}, Value{data::Null{}}}};
  EXPECT_EQ(env.sql_server.inserted["Customers"], expected_rows);
  EXPECT_EQ(env.access.statementsStartingWith("OPEN"), std::vector<std::string>{"OPEN SELECT * FROM [Customers]"});
  EXPECT_EQ(entries(list2), QStringList({"Big Orders", "Customers"}));
  EXPECT_EQ(EntryKind(&list2, 0), kKindView);
  EXPECT_EQ(EntryKind(&list2, 1), kKindTable);
  EXPECT_EQ(env.sql_server.open_connections, 0);
  EXPECT_EQ(env.access.open_connections, 0);
  EXPECT_EQ(progress.value(), 0);
  EXPECT_EQ(env.test_events().busy_changes, std::vector<bool>({true, false}));
  EXPECT_EQ(env.sql_server.connectionStrings(),
            std::vector<std::string>{"Driver={SQL Server};Server=srv,1433;Database=db;Uid=sa;Pwd=pw;"});
}

TEST_F(AccessToSqlServer, WithoutABulkPathRowsGoThroughOneRecordSetEach) {
  addCustomers();
  env.sql_server.supports_bulk = false;
  addSelected(list1, "Customers");
  SendTablesToSqlServer(parts());
  EXPECT_EQ(env.sql_server.statementsStartingWith("OPEN"),
            std::vector<std::string>({"OPEN select * from [Customers] where [tempid0]=0",
                                      "OPEN select * from [Customers] where [tempid0]=1"}));
  ASSERT_EQ(env.sql_server.inserted["Customers"].size(), 2u);
  EXPECT_EQ(env.sql_server.inserted["Customers"][1][0], Value{int64_t{1}});
  EXPECT_EQ(env.sql_server.inserted["Customers"][1][1], Value{std::string("Bob")});
}

TEST_F(AccessToSqlServer, OddNamesAreQuotedEverywhere) {
  env.access.addTable("Order ]Details", {MakeField("it's", ado::kInteger)}, Rows{{Value{int64_t{5}}}});
  addSelected(list1, "Order ]Details");
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Order ]]Details]( [tempid0] INT NOT NULL,[it's] INT)"));
  EXPECT_TRUE(env.sql_server.logged("ALTER TABLE [Order ]]Details] DROP COLUMN [tempid0]"));
  EXPECT_TRUE(env.access.logged("OPEN SELECT * FROM [Order ]]Details]"));
  EXPECT_EQ(env.sql_server.inserted["Order ]Details"].size(), 1u);
}

TEST_F(AccessToSqlServer, GeneratedNamesNeverRepeatWithinATable) {
  env.access.addTable("T",
                      {MakeField("tempid0", ado::kInteger), MakeField("newfieldname0", ado::kInteger),
                       MakeField("2013", ado::kInteger), MakeField("2014", ado::kDouble)});
  addSelected(list1, "T");
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [T]( [tempid1] INT NOT NULL,[tempid0] INT,[newfieldname0] INT,"
                                    "[tempid2] INT,[tempid3] FLOAT)"))
      << env.sql_server.log[1];
  EXPECT_TRUE(env.sql_server.logged("sp_rename N'[T].[tempid2]', N'2013', 'COLUMN'"));
  EXPECT_TRUE(env.sql_server.logged("sp_rename N'[T].[tempid3]', N'2014', 'COLUMN'"));
  EXPECT_TRUE(env.sql_server.logged("BULK T(tempid1,tempid0,newfieldname0,tempid2,tempid3)"));
}

TEST_F(AccessToSqlServer, OverwriteNoSkipsYesDropsInsideTheTransaction) {
  addCustomers();
  env.access.addTable("Orders", {MakeField("ID", ado::kInteger)});
  AppendEntry(&list2, "CUSTOMERS", kKindTable);
  AppendEntry(&list2, "Orders", kKindTable);
  addSelected(list1, "Customers");
  addSelected(list1, "Orders");
  env.script().answerYes();  // Orders (visited first)
  env.script().answerNo();   // Customers
  SendTablesToSqlServer(parts());
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_EQ(env.script().shown[0].text, "Would you like to overwrite Orders?");
  EXPECT_EQ(env.script().shown[0].title, "Overwrite?");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
  EXPECT_EQ(env.script().shown[1].text, "Would you like to overwrite Customers?");
  const auto& log = env.sql_server.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "BEGIN TRANSACTION");
  EXPECT_EQ(log[1], "DROP TABLE [Orders]");
  EXPECT_EQ(log[2], "CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[ID] INT)");
  EXPECT_TRUE(env.sql_server.statementsStartingWith("CREATE TABLE [Customers]").empty());
  EXPECT_TRUE(env.access.statementsStartingWith("OPEN SELECT * FROM [Customers]").empty());
  EXPECT_EQ(entries(list2), QStringList({"CUSTOMERS", "Orders"}));
}

// A failing table is rolled back and the tables after it still go; the
// click ends by saying which were sent and which were not.
TEST_F(AccessToSqlServer, AFailureRollsTheTableBackAndTheTablesAfterItStillGo) {
  addCustomers();
  env.access.addTable("Orders", {MakeField("ID", ado::kInteger)});
  AppendEntry(&list2, "Customers", kKindTable);
  addSelected(list1, "Orders");
  addSelected(list1, "Customers");
  env.script().answerYes();
  env.sql_server.failStatementsContaining("sp_rename");
  SendTablesToSqlServer(parts());
  const auto& log = env.sql_server.log;
  EXPECT_TRUE(env.sql_server.logged("ROLLBACK"));
  EXPECT_TRUE(env.sql_server.logged("DROP TABLE [Customers]"));
  EXPECT_FALSE(env.sql_server.statementsStartingWith("CREATE TABLE [Orders]").empty());  // still goes
  EXPECT_EQ(log.back(), "CLOSE");
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_EQ(env.script().messages()[0],
            "Not sent:\r\nCustomers: Fake failure: sp_rename N'[Customers].[newfieldname0]', N'2013', 'COLUMN'"
            "\r\nSent: Orders");
  EXPECT_EQ(env.script().shown.back().icon, MessageIcon::Warning);
  EXPECT_EQ(env.script().shown.back().title, "Ferrolink");
  EXPECT_EQ(entries(list2), QStringList({"Customers", "Orders"}));  // the server still has the old Customers
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

TEST_F(AccessToSqlServer, AFailingBulkRowRollsBack) {
  addCustomers();
  addSelected(list1, "Customers");
  env.sql_server.fail_bulk_row = 1;
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.sql_server.logged("ROLLBACK"));
  EXPECT_EQ(env.sql_server.log.back(), "CLOSE");
  EXPECT_EQ(env.script().messages(), QStringList{"Fake row failure"});
  EXPECT_TRUE(list2.count() == 0);
}

TEST_F(AccessToSqlServer, TranslatedViewsFollowTheTablesAndTheViewsTheyRead) {
  addCustomers();
  env.access.queries["Big"] = "SELECT Name & \"!\" AS Shout FROM Customers WHERE [2013] > #1/1/2000#";
  env.access.queries["Top"] = "SELECT Shout FROM Big ORDER BY Shout";
  env.access.queries["Asks"] = "PARAMETERS p Long; SELECT * FROM Customers";
  // Selected in an order where "Top" comes before the view it reads.
  addSelected(list1, "Big", kKindView);
  addSelected(list1, "Customers");
  addSelected(list1, "Top", kKindView);
  addSelected(list1, "Asks", kKindView);
  SendTablesToSqlServer(parts());

  const auto views = env.sql_server.statementsStartingWith("CREATE VIEW");
  ASSERT_EQ(views.size(), 2u) << ::testing::PrintToString(sqlLog());
  EXPECT_EQ(views[0],
            "CREATE VIEW [Big] AS SELECT CONCAT([Name], N'!') AS [Shout]\nFROM [Customers]\n"
            "WHERE [2013] > CAST('2000-01-01T00:00:00' AS DATETIME2)");
  EXPECT_EQ(views[1], "CREATE VIEW [Top] AS SELECT [Shout]\nFROM [Big]");
  const std::vector<std::string> log = sqlLog();
  EXPECT_LT(std::find(log.begin(), log.end(), "FINISH Customers"), std::find(log.begin(), log.end(), views[0]));
  // One message at the end: what was not sent and why, and the note.
  const QStringList shown = env.script().messages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("Asks: not translated into T-SQL: PARAMETERS")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("Top: ORDER BY dropped")) << shown[0].toStdString();
  EXPECT_EQ(entries(list2), QStringList({"Customers", "Big", "Top"}));
}

TEST_F(AccessToSqlServer, AnUnreadableQueryDropsNothing) {
  AppendEntry(&list2, "Q", kKindView);
  addSelected(list1, "Q", kKindView);
  env.script().answerYes();
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.sql_server.statementsStartingWith("DROP").empty());
  EXPECT_EQ(env.script().messages(), QStringList{"Item not found in this collection."});
}

TEST_F(AccessToSqlServer, EmptyTableIsCreatedAndCleanedUp) {
  env.access.addTable("E", {MakeField("a", ado::kInteger)});
  addSelected(list1, "E");
  std::vector<int> values;
  QObject::connect(&progress, &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(env.sql_server.logged("ALTER TABLE [E] DROP COLUMN [tempid0]"));
  EXPECT_TRUE(env.sql_server.inserted["E"].empty());
  EXPECT_EQ(entries(list2), QStringList{"E"});
  for (int v : values) EXPECT_EQ(v, 0);
}

TEST_F(AccessToSqlServer, ProgressReachesAHundredAndWindowEventsRun) {
  Rows rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({Value{int64_t{i}}});
  env.access.addTable("Big", {MakeField("n", ado::kInteger)}, rows);
  addSelected(list1, "Big");
  int highest = 0;
  QObject::connect(&progress, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
  SendTablesToSqlServer(parts());
  EXPECT_EQ(highest, 100);
  EXPECT_GE(env.test_events().pumps, 100);
  EXPECT_LE(env.test_events().pumps, 1000);  // not one per row
  EXPECT_EQ(env.sql_server.inserted["Big"].size(), 1000u);
  EXPECT_EQ(env.sql_server.inserted["Big"][999][0], Value{int64_t{999}});
}

TEST_F(AccessToSqlServer, CancelledCustomizationEndsTheClickQuietly) {
  addCustomers();
  env.access.addTable("Orders", {MakeField("ID", ado::kInteger)});
  addSelected(list1, "Orders");
  addSelected(list1, "Customers");
  check15.setChecked(true);
  OnNextForm3([](Form3& f) { f.PushButton4->click(); });
  SendTablesToSqlServer(parts());
  EXPECT_TRUE(CustomizationCancelled);
  EXPECT_TRUE(env.sql_server.statementsStartingWith("CREATE").empty());
  EXPECT_EQ(env.sql_server.open_connections, 0);
  EXPECT_EQ(env.access.open_connections, 0);
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
  EXPECT_EQ(list2.count(), 0);
}

TEST_F(AccessToSqlServer, CustomizedStatementAndNamesAreUsed) {
  addCustomers();
  addSelected(list1, "Customers");
  check15.setChecked(true);
  QString type_seen, table_seen, sql_seen;
  OnNextForm3([&](Form3& f) {
    type_seen = f.mType;
    table_seen = f.mTableName;
    sql_seen = f.mSQL;
    f.List1->setCurrentRow(0);
    f.List1_Click();
    f.Text1->setText("NVARCHAR(10)");
    f.PushButton1->click();
    f.PushButton2->click();
  });
  SendTablesToSqlServer(parts());
  EXPECT_EQ(type_seen, "MSSQL");
  EXPECT_EQ(table_seen, "Customers");
  EXPECT_EQ(sql_seen, "CREATE TABLE [Customers]( [tempid0] INT NOT NULL,");
  EXPECT_TRUE(env.sql_server.logged(
      "CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[Name] NVARCHAR(10),[newfieldname0] DATETIME2)"))
      << env.sql_server.log[1];
  EXPECT_TRUE(env.sql_server.logged("sp_rename N'[Customers].[newfieldname0]', N'2013', 'COLUMN'"));
  EXPECT_EQ(env.sql_server.inserted["Customers"].size(), 2u);
}

TEST_F(AccessToSqlServer, EachTableGetsItsOwnShowingOfTheDialog) {
  addCustomers();
  env.access.addTable("Orders", {MakeField("ID", ado::kInteger)});
  addSelected(list1, "Customers");
  addSelected(list1, "Orders");
  check15.setChecked(true);
  std::vector<QStringList> fields_seen;
  auto ok = [&](Form3& f) {
    fields_seen.push_back(TransferFixture::entries(*f.List1));
    f.PushButton2->click();
  };
  OnNextForm3([&](Form3& f) {
    ok(f);
    OnNextForm3(ok);
  });
  SendTablesToSqlServer(parts());
  ASSERT_EQ(fields_seen.size(), 2u);
  EXPECT_EQ(fields_seen[0], QStringList{"ID"});
  EXPECT_EQ(fields_seen[1], QStringList({"Name", "2013"}));
  EXPECT_EQ(entries(list2), QStringList({"Orders", "Customers"}));
}

}  // namespace
}  // namespace ferrolink::testing
