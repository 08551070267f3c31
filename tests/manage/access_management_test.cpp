// Delete and rename on the Access side against a fake database: the
// statements sent, their order, the messages, and a List1 that follows what
// the database did.
#include "manage/access_management.h"

#include <gtest/gtest.h>

#include "tests/manage/manage_fixture.h"
#include "tests/support/test_env.h"

namespace ferrolink {
namespace {

using testing::Entries;
using testing::Fill;
using testing::Select;

class AccessManagementTest : public ::testing::Test, public testing::WindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("shop.mdb");
    ASSERT_TRUE(testing::WriteFile(path, {}));
    logins.access() = {path, ""};
    Fill(&list1, {"Orders:TABLE", "Customers:TABLE", "Totals:VIEW", "Items:TABLE"});
    env.access.schema = {{"Orders", "TABLE"}, {"Customers", "TABLE"}, {"Totals", "VIEW"}, {"Items", "TABLE"}};
  }
  QStringList Reports() { return env.script().reports(); }
  std::vector<std::string> Statements() const { return env.access.statements; }

  QTemporaryDir dir;
  QString path;
  testing::TestEnv env{testing::Backends::Fake};
};

// ---- Delete ----

TEST_F(AccessManagementTest, DeleteWithoutCurrentEntryOpensFirstThenAsksForASelection) {
  Select(&list1, {}, -1);
  DeleteAccessObjects(Parts(env));
  ASSERT_EQ(env.access.opens.size(), 1u);
  EXPECT_EQ(env.access.opens[0].cursor_location, data::kCursorServer);
  EXPECT_EQ(env.access.opens[0].mode, data::kModeReadWrite);
  EXPECT_EQ(env.script().messages(), QStringList({"Please select a table"}));
  EXPECT_TRUE(Statements().empty());
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
  EXPECT_EQ(list1.count(), 4);
}

TEST_F(AccessManagementTest, DeleteDropsEverySelectedEntryBottomUpWithoutAQuestion) {
  Select(&list1, {0, 2, 3}, 0);
  DeleteAccessObjects(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"DROP TABLE `Items`;", "DROP TABLE `Totals`;",
                                                    "DROP TABLE `Orders`;"}));
  EXPECT_EQ(Entries(&list1), QStringList({"Customers:TABLE"}));
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(AccessManagementTest, RefusedDropIsReportedAndItsEntryStays) {
  env.access.failStatementsContaining("`Totals`", "Could not lock table 'Totals'; currently in use by user 'Admin'.");
  Select(&list1, {1, 2, 3}, 1);
  DeleteAccessObjects(Parts(env));
  EXPECT_EQ(Statements().size(), 3u);  // the others are still dropped
  EXPECT_EQ(Entries(&list1), QStringList({"Orders:TABLE", "Totals:VIEW"}));
  ASSERT_EQ(Reports().size(), 1);
  EXPECT_TRUE(Reports()[0].startsWith("Could not lock table 'Totals'; currently in use by user 'Admin'.\r\n"
                                      "in Duvexa11/7/2013.Form2.PushButton1_Click at line 106\r\r"));
}

TEST_F(AccessManagementTest, DeleteWithAFileThatWillNotOpenReportsEachStepAndKeepsTheList) {
  env.access.open_error = data::DataError("Not a valid password.");
  Select(&list1, {0, 1}, 0);
  DeleteAccessObjects(Parts(env));
  const QStringList reports = Reports();
  ASSERT_EQ(reports.size(), 3);
  EXPECT_TRUE(reports[0].contains("Not a valid password.") && reports[0].contains("at line 102"));
  EXPECT_TRUE(reports[1].contains("at line 106") && reports[2].contains("at line 106"));
  EXPECT_EQ(list1.count(), 4);
}

// ---- Rename: selection checks and cancelling ----

TEST_F(AccessManagementTest, RenameNeedsExactlyOneSelectedEntry) {
  Select(&list1, {}, 1);
  RenameAccessObject(Parts(env));
  Select(&list1, {0, 1}, 1);
  RenameAccessObject(Parts(env));
  EXPECT_EQ(env.script().messages(), QStringList({"Please select just one table to rename.",
                                                  "Please select just one table to rename."}));
  EXPECT_EQ(env.connections_made, 0);
}

TEST_F(AccessManagementTest, RenameWithASelectionButNoCurrentEntryAsksForATable) {
  Select(&list1, {1}, -1);
  RenameAccessObject(Parts(env));
  EXPECT_EQ(env.script().messages(), QStringList({"Please select a table to rename."}));
  EXPECT_TRUE(env.test_events().busy_changes.empty());
}

TEST_F(AccessManagementTest, CancelledOrEmptyAnswerChangesNothing) {
  Select(&list1, {1}, 1);
  env.script().answerInput("");
  RenameAccessObject(Parts(env));
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Enter new name of Customers:");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.connections_made, 0);
  EXPECT_EQ(list1.count(), 4);
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

// ---- Rename of a table ----

TEST_F(AccessManagementTest, TableRenameRenamesInPlaceAndMovesTheEntryToTheEnd) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Orders 2024");
  RenameAccessObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"RENAME Orders TO Orders 2024"}));
  EXPECT_EQ(Entries(&list1),
            QStringList({"Customers:TABLE", "Totals:VIEW", "Items:TABLE", "Orders 2024:TABLE"}));
  EXPECT_TRUE(Reports().isEmpty());
  EXPECT_EQ(env.access.connections_closed, env.connections_made);
}

TEST_F(AccessManagementTest, DecliningToOverwriteChangesNothing) {
  Select(&list1, {0}, 0);
  env.script().answerInput("customers");
  env.script().answerNo();
  RenameAccessObject(Parts(env));
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_EQ(env.script().shown[1].text, "Would you like to overwrite customers?");
  EXPECT_EQ(env.script().shown[1].title, "Overwrite?");
  EXPECT_EQ(env.script().shown[1].icon, MessageIcon::None);
  EXPECT_TRUE(Statements().empty());
  EXPECT_EQ(list1.count(), 4);
  EXPECT_EQ(Entries(&list1)[0], "Orders:TABLE");
}

TEST_F(AccessManagementTest, OverwriteDropsTheOtherTableFirstAndItsEntryLeavesTheList) {
  Select(&list1, {0}, 0);
  env.script().answerInput("customers");
  env.script().answerYes();
  RenameAccessObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"DROP TABLE `customers`", "RENAME Orders TO customers"}));
  // The overwritten table's entry does not linger beside the new one.
  EXPECT_EQ(Entries(&list1), QStringList({"Totals:VIEW", "Items:TABLE", "customers:TABLE"}));
}

TEST_F(AccessManagementTest, NameOfAQueryIsNotAskedAboutAndTheEnginesRefusalIsReported) {
  env.access.failStatementsContaining("TO totals", "Table 'totals' already exists.");
  Select(&list1, {0}, 0);
  env.script().answerInput("totals");
  RenameAccessObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"RENAME Orders TO totals"}));
  ASSERT_EQ(Reports().size(), 1);
  EXPECT_TRUE(Reports()[0].startsWith("Table 'totals' already exists.\r\n"
                                      "in Duvexa11/7/2013.Form2.PushButton6_Click at line 114"));
  EXPECT_EQ(list1.count(), 4);
  EXPECT_EQ(Entries(&list1)[0], "Orders:TABLE");  // the old name stays: nothing was renamed
}

TEST_F(AccessManagementTest, RefusedRenameAfterTheOverwriteKeepsTheOldEntryAndDropsTheOverwrittenOne) {
  env.access.failStatementsContaining("RENAME Orders", "Could not lock table 'Orders'.");
  Select(&list1, {0}, 0);
  env.script().answerInput("customers");
  env.script().answerYes();
  RenameAccessObject(Parts(env));
  ASSERT_EQ(Reports().size(), 1);
  EXPECT_TRUE(Reports()[0].startsWith("Could not lock table 'Orders'.")) << Reports()[0].toStdString();
  EXPECT_EQ(Entries(&list1), QStringList({"Orders:TABLE", "Totals:VIEW", "Items:TABLE"}));
}

TEST_F(AccessManagementTest, SameNameTouchesNothing) {
  Select(&list1, {0}, 0);
  env.script().answerInput("Orders");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Statements().empty());
  EXPECT_TRUE(Reports().isEmpty());
  EXPECT_EQ(env.script().shown.size(), 1u);  // only the input box: no overwrite question
  EXPECT_EQ(Entries(&list1)[0], "Orders:TABLE");
}

TEST_F(AccessManagementTest, OtherLetterCaseNeverDropsTheTable) {
  Select(&list1, {0}, 0);
  env.script().answerInput("ORDERS");
  RenameAccessObject(Parts(env));
  EXPECT_EQ(Statements(), (std::vector<std::string>{"RENAME Orders TO ORDERS"}));
  EXPECT_EQ(env.script().shown.size(), 1u);  // no overwrite question, no report
}

TEST_F(AccessManagementTest, BackquoteInANewNameIsRefusedBeforeAnyStatement) {
  Select(&list1, {0}, 0);
  env.script().answerInput("x` FROM `Orders` AS a1; DROP TABLE `Customers");
  RenameAccessObject(Parts(env));
  EXPECT_TRUE(Statements().empty());
  ASSERT_EQ(Reports().size(), 1);
  EXPECT_TRUE(Reports()[0].contains("is not a valid name"));
  EXPECT_EQ(list1.count(), 4);
}

}  // namespace
}  // namespace ferrolink
