// Delete and rename on the SQL Server side against a fake database: the
// statements and their quoting, the step numbers of the reports, and a List2
// that follows what the server did.
#include "manage/sqlserver_management.h"

#include <gtest/gtest.h>

#include "tests/manage/manage_fixture.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

using testing::Entries;
using testing::Fill;
using testing::Select;

class SqlServerManagementTest : public ::testing::Test, public testing::WindowFixture {
 protected:
  void SetUp() override { Fill(&list2, {"Orders:TABLE", "Customers:TABLE", "Totals:VIEW", "Items:TABLE"}); }
  QStringList Reports() { return env.script().reports(); }
  const std::vector<std::string>& Statements() const { return env.sql_server.statements; }

  testing::TestEnv env{testing::Backends::Fake};
};

TEST(SqlServerStatements, NamesAreBracketedAndLiteralsEscaped) {
  EXPECT_EQ(SqlServerDropStatement("TABLE", "Orders"), "DROP TABLE [Orders]");
  EXPECT_EQ(SqlServerDropStatement("VIEW", "Totals"), "DROP VIEW [Totals]");
  EXPECT_EQ(SqlServerDropStatement("TABLE", "a]b"), "DROP TABLE [a]]b]");
  EXPECT_EQ(SqlServerDropStatement("TABLE", "x]; DROP TABLE [y"), "DROP TABLE [x]]; DROP TABLE [y]");
  EXPECT_EQ(SqlServerRenameStatement("Orders", "Orders2"), "sp_rename N'[Orders]', N'Orders2'");
  EXPECT_EQ(SqlServerRenameStatement("it's", "a]b'c"), "sp_rename N'[it''s]', N'a]b''c'");
  EXPECT_EQ(SqlServerRenameStatement("dbo.x", "y"), "sp_rename N'[dbo.x]', N'y'");
  EXPECT_EQ(SqlServerRenameStatement("Orders", "Archive", "sales"), "sp_rename N'[sales].[Orders]', N'Archive'");
  EXPECT_EQ(SqlServerRenameStatement("Orders", "Archive", "DBO"), "sp_rename N'[Orders]', N'Archive'");
  EXPECT_EQ(SqlServerRenameStatement("o'k", "x", "it's]"), "sp_rename N'[it''s]]].[o''k]', N'x'");
  EXPECT_EQ(SqlServerDropStatement(kKindView, "V", "sales"), "DROP VIEW [sales].[V]");
  EXPECT_EQ(SqlServerDropStatement(kKindTable, "T", "dbo"), "DROP TABLE [T]");
}

// ---- Delete ----

TEST_F(SqlServerManagementTest, NoCurrentEntryMeansNoStatementButTheLoginIsStillTried) {
  Select(&list2, {}, -1);
  DeleteSqlServerObjects(Parts(env));
  Select(&list2, {}, -1);
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(env.script().messages(), QStringList({"Please select a table", "Please select a table to rename."}));
  EXPECT_TRUE(Statements().empty());
  EXPECT_EQ(env.sql_server.opens.size(), 2u);
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false, true, false}));
}

TEST_F(SqlServerManagementTest, CurrentEntryWithoutSelectionSendsAndShowsNothing) {
  Select(&list2, {}, 2);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_TRUE(Statements().empty());
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_EQ(list2.count(), 4);
}

TEST_F(SqlServerManagementTest, TablesAndViewsAreDroppedBottomUpByKind) {
  Select(&list2, {0, 2, 3}, 0);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"DROP TABLE [Items]", "DROP VIEW [Totals]", "DROP TABLE [Orders]"}));
  EXPECT_EQ(Entries(&list2), QStringList({"Customers:TABLE"}));
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(SqlServerManagementTest, RefusedDropsAreReportedWithTheirStepAndTheEntriesStay) {
  env.sql_server.failStatementsContaining("[Totals]", "Cannot drop the view 'Totals', because it does not exist or you do not have permission.");
  env.sql_server.failStatementsContaining("[Orders]", "Could not drop object 'Orders' because it is referenced by a FOREIGN KEY constraint.");
  Select(&list2, {0, 1, 2}, 0);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_EQ(Statements().size(), 3u);
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Totals:VIEW", "Items:TABLE"}));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 2);
  EXPECT_TRUE(reports[0].contains("in Duvexa11/7/2013.Form2.PushButton5_Click at line 120\r\r"));
  EXPECT_TRUE(reports[1].startsWith("Could not drop object 'Orders'"));
  EXPECT_TRUE(reports[1].contains("at line 122"));
}

TEST_F(SqlServerManagementTest, LoginThatFailsIsReportedAtTheOpenOfItsFormAndNothingLeavesTheList) {
  env.sql_server.open_error = data::DataError("Login failed for user 'sa'.", -2147217843, "28000");
  Select(&list2, {1, 3}, 1);
  DeleteSqlServerObjects(Parts(env));
  QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 3);
  EXPECT_TRUE(reports[0].startsWith("Login failed for user 'sa'.\r\n") && reports[0].contains("at line 110"));
  EXPECT_TRUE(reports[1].contains("at line 122") && reports[2].contains("at line 122"));
  EXPECT_EQ(list2.count(), 4);

  logins.sql().local = true;
  env.script().shown.clear();
  DeleteSqlServerObjects(Parts(env));
  reports = Reports();
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_TRUE(reports[0].contains("at line 108"));
}

TEST_F(SqlServerManagementTest, AwkwardNamesAreQuotedInTheStatements) {
  Fill(&list2, {"a]b:TABLE", "it's:VIEW"});
  Select(&list2, {0, 1}, 0);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"DROP VIEW [it's]", "DROP TABLE [a]]b]"}));
}

// ---- Rename ----

TEST_F(SqlServerManagementTest, RenameNeedsExactlyOneSelectedEntry) {
  Select(&list2, {0, 1}, 0);
  RenameSqlServerObject(Parts(env));
  Select(&list2, {}, 0);
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(env.script().messages(), QStringList({"Please select just one table to rename.",
                                                  "Please select just one table to rename."}));
  EXPECT_TRUE(Statements().empty());
}

TEST_F(SqlServerManagementTest, CancelledOrEmptyAnswerSendsNothing) {
  Select(&list2, {1}, 1);
  env.script().answerInput("");
  RenameSqlServerObject(Parts(env));
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Enter new name of Customers:");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_TRUE(Statements().empty());
  EXPECT_EQ(Entries(&list2)[1], "Customers:TABLE");
}

TEST_F(SqlServerManagementTest, RenameMovesTheEntryToTheEndWithItsKindAndMakesTheFirstCurrent) {
  Select(&list2, {2}, 2);
  env.script().answerInput("Totals 2");
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"sp_rename N'[Totals]', N'Totals 2'"}));
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Customers:TABLE", "Items:TABLE", "Totals 2:VIEW"}));
  EXPECT_EQ(list2.currentRow(), 0);
  EXPECT_EQ(env.script().shown.size(), 1u);  // the first entry is not offered for renaming as well

  // A later delete of the renamed entry uses the kind it had.
  Select(&list2, {3}, 3);
  DeleteSqlServerObjects(Parts(env));
  EXPECT_EQ(Statements().back(), "DROP VIEW [Totals 2]");
  EXPECT_EQ(list2.count(), 3);
}

TEST_F(SqlServerManagementTest, RefusedRenameIsReportedAndTheEntryKeepsItsName) {
  env.sql_server.failStatementsContaining("sp_rename", "Error: The new name 'Orders' is already in use as a object name and would cause a duplicate that is not permitted.");
  Select(&list2, {1}, 1);
  env.script().answerInput("Orders");
  RenameSqlServerObject(Parts(env));
  ASSERT_EQ(Reports().size(), 1);
  EXPECT_TRUE(Reports()[0].contains("in Duvexa11/7/2013.Form2.PushButton7_Click at line 126"));
  EXPECT_EQ(Entries(&list2), QStringList({"Orders:TABLE", "Customers:TABLE", "Totals:VIEW", "Items:TABLE"}));
}

TEST_F(SqlServerManagementTest, RenameOfAnAwkwardNameQuotesBothNames) {
  Fill(&list2, {"it's:TABLE"});
  Select(&list2, {0}, 0);
  env.script().answerInput("x]y'z");
  RenameSqlServerObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"sp_rename N'[it''s]', N'x]y''z'"}));
  EXPECT_EQ(Entries(&list2), QStringList({"x]y'z:TABLE"}));
}

}  // namespace
}  // namespace ferrolink
