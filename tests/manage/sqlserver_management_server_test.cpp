// Delete and rename on the SQL Server side against the TDS test server,
// through the real ODBC layer: awkward names survive the round trip, and a
// refused statement leaves the list as the server is.
#include <gtest/gtest.h>

#include <algorithm>

#include "connect/sqlserver_catalog.h"
#include "manage/sqlserver_management.h"
#include "tests/manage/manage_fixture.h"
#include "tests/support/server_suite.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

using testing::Entries;
using testing::Fill;
using testing::Select;

class SqlServerManagementOnServer : public testing::ServerSuite, public testing::WindowFixture {
 protected:
  void SetUp() override {
    database = freshDatabase("manage");
    logins.sql() = serverLogin(database);
    runServer(database, {"CREATE TABLE [Orders] (id INT)", "INSERT INTO [Orders] VALUES (7)",
                         "CREATE TABLE [Customers] (id INT)", "CREATE TABLE [a]]b] (id INT)",
                         "CREATE VIEW [it's] AS SELECT * FROM [a]]b]"});
    Fill(&list2, {"Orders:TABLE", "Customers:TABLE", "a]b:TABLE", "it's:VIEW"});
  }
  std::unique_ptr<data::Connection> Open() { return openServer(database); }
  // Names and kinds of the server's objects, sorted.
  QStringList ServerObjects() {
    auto connection = Open();
    auto rs = connection->openSchemaTables();
    const int name = rs->fieldIndex("TABLE_NAME"), type = rs->fieldIndex("TABLE_TYPE"),
              schema = rs->fieldIndex("TABLE_SCHEMA");
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
      const auto* s = std::get_if<std::string>(&rs->field(schema).value);
      if (!s || *s != "dbo") continue;
      out << QString::fromStdString(std::get<std::string>(rs->field(name).value)) + ":" +
                 QString::fromStdString(std::get<std::string>(rs->field(type).value));
    }
    out.sort();
    return out;
  }
  QStringList Reports() { return env.script().reports(); }

  std::string database;
  testing::TestEnv env;
};

TEST_F(SqlServerManagementOnServer, DropsTablesAndViewsWhoseNamesHoldBracketsAndApostrophes) {
  Select(&list2, {2, 3}, 2);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Customers:TABLE"}));
  EXPECT_EQ(ServerObjects(), QStringList({"Customers:TABLE", "Orders:TABLE"}));
}

TEST_F(SqlServerManagementOnServer, RenameToANameWithAnApostropheKeepsTheRows) {
  Select(&list2, {0}, 0);
  env.script().answerInput("Orders 2'x");
  RenameSqlServerObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(Entries(&list2), QStringList({"Customers:TABLE", "a]b:TABLE", "it's:VIEW", "Orders 2'x:TABLE"}));
  EXPECT_TRUE(ServerObjects().contains("Orders 2'x:TABLE"));
  EXPECT_FALSE(ServerObjects().contains("Orders:TABLE"));
  auto connection = Open();
  auto rs = connection->openRecordset("SELECT * FROM [Orders 2'x]");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(std::get<int64_t>(rs->field(0).value), 7);
}

TEST_F(SqlServerManagementOnServer, RenameOfAViewWithAnApostropheAndABracket) {
  Select(&list2, {3}, 3);
  env.script().answerInput("v]1");
  RenameSqlServerObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_TRUE(ServerObjects().contains("v]1:VIEW"));
  EXPECT_EQ(Entries(&list2).last(), "v]1:VIEW");
}

TEST_F(SqlServerManagementOnServer, RefusedRenameKeepsTheOldNameInTheList) {
  Select(&list2, {0}, 0);
  env.script().answerInput("Customers");
  RenameSqlServerObject(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("already in use")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton7_Click at line 126"));
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Customers:TABLE", "a]b:TABLE", "it's:VIEW"}));
}

// An entry whose object is gone (dropped elsewhere) is reported and leaves
// the list; one whose object is still there (a table listed as a view)
// stays.
TEST_F(SqlServerManagementOnServer, RefusedDropKeepsItsEntryUnlessTheObjectIsGone) {
  Fill(&list2, {"Orders:TABLE", "Ghost:TABLE", "Customers:VIEW"});
  Select(&list2, {0, 1, 2}, 0);
  DeleteSqlServerObjects(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 2);
  EXPECT_TRUE(reports[0].contains("Customers")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Form2.PushButton5_Click at line 120"));
  EXPECT_TRUE(reports[1].contains("Ghost")) << reports[1].toStdString();
  EXPECT_TRUE(reports[1].contains("Form2.PushButton5_Click at line 122"));
  EXPECT_EQ(Entries(&list2), QStringList({"Customers:VIEW"}));
  EXPECT_FALSE(ServerObjects().contains("Orders:TABLE"));
  EXPECT_TRUE(ServerObjects().contains("Customers:TABLE"));
}

TEST_F(SqlServerManagementOnServer, RenameToTheSameNameDoesNothing) {
  const auto renames = [] {
    const std::vector<std::string> log = server().loggedStatements();
    return std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("sp_rename", 0) == 0; });
  };
  const auto before = renames();
  Select(&list2, {1}, 1);
  env.script().answerInput("Customers");
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(env.script().shown.size(), 1u) << Reports().join("\n").toStdString();  // the input box alone
  EXPECT_EQ(renames(), before);
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Customers:TABLE", "a]b:TABLE", "it's:VIEW"}));
  EXPECT_TRUE(ServerObjects().contains("Customers:TABLE"));
}

TEST_F(SqlServerManagementOnServer, WrongPasswordIsReportedAndNothingLeavesTheList) {
  logins.sql().password = "wrong";
  Select(&list2, {0, 1}, 0);
  DeleteSqlServerObjects(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 3);
  EXPECT_TRUE(reports[0].contains("at line 110"));
  EXPECT_EQ(list2.count(), 4);
  EXPECT_TRUE(ServerObjects().contains("Orders:TABLE"));
}

// dbo.Orders and sales.Orders, listed by the catalog: each operation hits
// the object of its entry, never its namesake in the other schema.
class TwoSchemasOnServer : public SqlServerManagementOnServer {
 protected:
  void SetUp() override {
    SqlServerManagementOnServer::SetUp();
    runServer(database, {"CREATE SCHEMA sales", "CREATE TABLE sales.Orders (id INT)",
                         "INSERT INTO sales.Orders VALUES (1)", "INSERT INTO sales.Orders VALUES (2)"});
    AddTablesToMSSQLListbox(env, logins, &list2);
    ASSERT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  }
  int Row(const QString& text) { return testing::Items(&list2).indexOf(text); }
  // The number of rows of a table, or -1 when the server has no such table.
  int RowsOf(const std::string& name) {
    auto c = Open();
    auto id = c->openRecordset("SELECT OBJECT_ID(N'" + name + "')");
    if (data::IsNull(id->field(0).value)) return -1;
    return int(readAll(*c, "SELECT * FROM " + name).size());
  }
  bool Logged(const std::string& statement) {
    const auto log = server().loggedStatements();
    return std::find(log.begin(), log.end(), statement) != log.end();
  }
};

TEST_F(TwoSchemasOnServer, BothAreListedTheOneOutsideDboWithItsSchema) {
  const QStringList entries = Entries(&list2);
  EXPECT_EQ(entries.count("Orders:TABLE"), 1) << entries.join(", ").toStdString();
  EXPECT_EQ(entries.count("sales.Orders:TABLE"), 1) << entries.join(", ").toStdString();
  EXPECT_EQ(list2.at(Row("sales.Orders")).name, "Orders");
  EXPECT_EQ(list2.at(Row("sales.Orders")).schema, "sales");
}

TEST_F(TwoSchemasOnServer, DeleteDropsTheSelectedOneOnly) {
  Select(&list2, {Row("sales.Orders")}, Row("sales.Orders"));
  DeleteSqlServerObjects(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_TRUE(Logged("DROP TABLE [sales].[Orders]"));
  EXPECT_EQ(RowsOf("[sales].[Orders]"), -1);
  EXPECT_EQ(RowsOf("[dbo].[Orders]"), 1);
  EXPECT_EQ(Row("sales.Orders"), -1);
  EXPECT_NE(Row("Orders"), -1);

  // And the dbo one, later: its own statement, as always.
  Select(&list2, {Row("Orders")}, Row("Orders"));
  DeleteSqlServerObjects(Parts(env));
  EXPECT_TRUE(Logged("DROP TABLE [Orders]"));
  EXPECT_EQ(RowsOf("[dbo].[Orders]"), -1);
}

TEST_F(TwoSchemasOnServer, RenameKeepsTheSchemaWhetherOrNotTheAnswerNamesIt) {
  Select(&list2, {Row("sales.Orders")}, Row("sales.Orders"));
  env.script().answerInput("sales.Archive");
  RenameSqlServerObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(env.script().shown[0].text, "Enter new name of sales.Orders:");
  EXPECT_TRUE(Logged("sp_rename N'[sales].[Orders]', N'Archive'"));
  EXPECT_EQ(RowsOf("[sales].[Archive]"), 2);
  EXPECT_EQ(RowsOf("[dbo].[Orders]"), 1);
  EXPECT_EQ(Entries(&list2).last(), "sales.Archive:TABLE");

  Select(&list2, {Row("sales.Archive")}, Row("sales.Archive"));
  env.script().answerInput("Old Orders");
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(RowsOf("[sales].[Old Orders]"), 2);
  EXPECT_EQ(Entries(&list2).last(), "sales.Old Orders:TABLE");
  // The same name, with or without its schema, renames nothing.
  Select(&list2, {Row("sales.Old Orders")}, Row("sales.Old Orders"));
  env.script().answerInput("sales.Old Orders");
  RenameSqlServerObject(Parts(env));
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join("\n").toStdString();
  EXPECT_EQ(Entries(&list2).last(), "sales.Old Orders:TABLE");
}

}  // namespace
}  // namespace ferrolink
