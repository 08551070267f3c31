// The Access catalog against a fake database: what is listed, with which
// kind, and what the user sees when the file cannot be read.
#include "connect/access_catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include "shell/kit/object_kinds.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

namespace ferrolink {
namespace {


class AccessCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("shop.mdb");
    ASSERT_TRUE(testing::WriteFile(path, {}));
    logins.access() = {path, "secret"};
  }
  QStringList Texts() const { return testing::Entries(&list); }

  QTemporaryDir dir;
  QString path;
  FixedLoginFields logins{{}, {}};
  testing::TestEnv env{testing::Backends::Fake};
  QListWidget list;
};

TEST_F(AccessCatalogTest, ListsExactlyTablesAndViewsInSchemaOrderWithKinds) {
  env.access.schema = {{"MSysObjects", "SYSTEM TABLE"}, {"Orders", "TABLE"},  {"Big Sales", "VIEW"},
                   {"linked", "LINK"},              {"lower", "table"},   {"Customers", "TABLE"},
                   {"sys", "ACCESS TABLE"},         {"Zeta", "VIEW"}};
  auto entries = GetAccessTables(env, logins, path);
  ASSERT_TRUE(entries);
  const std::vector<AccessCatalogEntry> expected = {
      {"Orders", "TABLE"}, {"Big Sales", "VIEW"}, {"Customers", "TABLE"}, {"Zeta", "VIEW"}};
  EXPECT_EQ(*entries, expected);
  // Opened with the connection window's string, no cursor or mode settings, and closed.
  ASSERT_EQ(env.access.opens.size(), 1u);
  EXPECT_EQ(env.access.opens[0].connection_string,
            "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.toStdString() +
                ";JET OLEDB:Database Password=secret");
  EXPECT_EQ(env.access.opens[0].mode, 0);
  EXPECT_EQ(env.access.connections_closed, 1);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(AccessCatalogTest, MissingFileGivesNoResultSilentlyWithoutOpening) {
  EXPECT_FALSE(GetAccessTables(env, logins, dir.filePath("gone.mdb")));
  EXPECT_FALSE(GetAccessTables(env, logins, ""));
  EXPECT_EQ(env.connections_made, 0);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(AccessCatalogTest, UnreadableFileShowsTheEngineTextWithItsNumber) {
  env.access.open_error = data::DataError("Not a valid password.", -2147217843);
  EXPECT_FALSE(GetAccessTables(env, logins, path));
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Not a valid password. (Error Number = -2147217843)");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
}

TEST_F(AccessCatalogTest, ListboxIsReplacedWithKindsRidingOnTheEntries) {
  new QListWidgetItem("stale", &list);
  env.access.schema = {{"Orders", "TABLE"}, {"Sums", "VIEW"}};
  AddTablesToAccessListbox(env, logins, &list, path);
  EXPECT_EQ(Texts(), QStringList({"Orders:TABLE", "Sums:VIEW"}));
  EXPECT_GE(env.test_events().pumps, 2);  // window events run while the list fills
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(AccessCatalogTest, EmptyDatabaseClearsTheListWithoutAMessage) {
  new QListWidgetItem("stale", &list);
  AddTablesToAccessListbox(env, logins, &list, path);
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(AccessCatalogTest, MissingFileKeepsTheListAndSaysUnableToAccess) {
  AppendEntry(&list, "Orders", kKindTable);
  AddTablesToAccessListbox(env, logins, &list, dir.filePath("gone.mdb"));
  EXPECT_EQ(env.script().messages(), QStringList({"Unable to access the database"}));
  EXPECT_EQ(Texts(), QStringList({"Orders:TABLE"}));
}

TEST_F(AccessCatalogTest, BrokenSchemaShowsBothMessagesAndKeepsListAndKinds) {
  AppendEntry(&list, "Orders", kKindTable);
  env.access.schema_error = data::DataError("Unrecognized database format '/x.mdb'.", -2147467259);
  AddTablesToAccessListbox(env, logins, &list, path);
  EXPECT_EQ(env.script().messages(),
            QStringList({"Unrecognized database format '/x.mdb'. (Error Number = -2147467259)",
                         "Unable to access the database"}));
  EXPECT_EQ(Texts(), QStringList({"Orders:TABLE"}));
}

TEST_F(AccessCatalogTest, TableExistsIgnoresCaseAndQueries) {
  env.access.schema = {{"Orders", "TABLE"}, {"orders_q", "VIEW"}, {"MSysObjects", "SYSTEM TABLE"}};
  EXPECT_TRUE(AccessTableExists(env, logins, path, "", "orders"));
  EXPECT_TRUE(AccessTableExists(env, logins, path, "", "ORDERS"));
  EXPECT_FALSE(AccessTableExists(env, logins, path, "", "orders_q"));
  EXPECT_FALSE(AccessTableExists(env, logins, path, "", "msysobjects"));
  EXPECT_FALSE(AccessTableExists(env, logins, path, "", "Order"));
  EXPECT_EQ(env.access.connections_closed, env.connections_made);
}

TEST_F(AccessCatalogTest, TableExistsIsFalseForAMissingFileAndThrowsWhenTheFileCannotOpen) {
  EXPECT_FALSE(AccessTableExists(env, logins, dir.filePath("gone.mdb"), "", "Orders"));
  EXPECT_EQ(env.connections_made, 0);
  env.access.open_error = data::DataError("Could not use; file already in use.");
  EXPECT_THROW(AccessTableExists(env, logins, path, "", "Orders"), data::DataError);
  EXPECT_TRUE(env.script().shown.empty());  // the caller's trap reports it
}

}  // namespace
}  // namespace ferrolink
