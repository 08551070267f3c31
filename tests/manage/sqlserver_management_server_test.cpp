// Delete and rename on the SQL Server side against the TDS test server,
// through the real ODBC layer: awkward names survive the round trip, and a
// refused statement leaves the list as the server is.
#include <gtest/gtest.h>

#include <algorithm>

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
    const std::vector<std::string> log = server->loggedStatements();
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

}  // namespace
}  // namespace ferrolink
