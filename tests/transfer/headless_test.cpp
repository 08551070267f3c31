// Command-line transfers over fake back ends: options, saved login,
// overwrite answer, messages on stderr, exit status.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/kit/settings_keys.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"
#include "transfer/headless.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

class Headless : public ::testing::Test {
 protected:
  Headless() {
    mdb = dir.filePath("db.mdb");
    WriteFile(mdb);
    env.access.addTable("Customers", {MakeField("ID", ado::kInteger)}, Rows{{Value{int64_t{7}}}});
    env.sql_server.addTable("Orders", {MakeField("ID", ado::kInteger)}, Rows{{Value{int64_t{1}}}});
  }
  int run(QStringList args) {
    args.prepend("ferrolink");
    QTextStream stream(&err);
    return RunHeadless(args, env, stream);
  }
  QTemporaryDir dir;
  QString mdb, err;
  TestEnv env{Backends::Fake};
};

TEST_F(Headless, SendsToSqlServerWithTheOptionsLogin) {
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--server", "h", "--port", "1", "--user", "u", "--password", "p",
                 "--database", "d", "--access-file", mdb}),
            0)
      << err.toStdString();
  EXPECT_EQ(env.sql_server.connectionStrings().back(), "Driver={SQL Server};Server=h,1;Database=d;Uid=u;Pwd=p;");
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT)"));
  EXPECT_EQ(env.sql_server.inserted["Customers"].size(), 1u);
  EXPECT_TRUE(err.contains("100%"));
  EXPECT_TRUE(err.endsWith("Done.\n"));
}

TEST_F(Headless, SendsToAccessWithTheSavedLogin) {
  auto& settings = dynamic_cast<MemorySettings&>(env.settings());
  settings.put(keys::kServer, "saved");
  settings.put(keys::kLocalConnection, "1");
  settings.put(keys::kAccessFile, mdb);
  EXPECT_EQ(run({"--to-access", "Orders"}), 0) << err.toStdString();
  EXPECT_EQ(env.sql_server.connectionStrings().back(), "Driver={SQL Server};Server=saved;Database=;Uid=;Pwd=;");
  EXPECT_TRUE(env.access.logged("CREATE TABLE `Orders`([ID] INT);"));
}

TEST_F(Headless, OverwriteAnswerComesFromTheOption) {
  env.sql_server.addTable("Customers", {MakeField("ID", ado::kInteger)});
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb}), 0);
  EXPECT_TRUE(env.sql_server.statementsStartingWith("CREATE").empty());
  EXPECT_TRUE(err.contains("Would you like to overwrite Customers? no"));
  err.clear();
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--overwrite", "yes"}), 0);
  EXPECT_TRUE(env.sql_server.logged("DROP TABLE [Customers]"));
}

TEST_F(Headless, NoKeysSendsColumnsAndRowsOnly) {
  data::TableSchema keyed;
  keyed.table = "Customers";
  keyed.primary_key = {{"ID", false}};
  keyed.columns = {{"ID", false, "", std::nullopt, false}};
  env.access.table_schemas["Customers"] = keyed;
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--no-keys"}), 0) << err.toStdString();
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT)"));
  EXPECT_TRUE(env.sql_server.statementsStartingWith("ALTER TABLE [Customers] ADD").empty());
  env.sql_server.log.clear();
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb, "--overwrite", "yes"}), 0) << err.toStdString();
  EXPECT_TRUE(env.sql_server.logged("CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[ID] INT NOT NULL)"));
  EXPECT_TRUE(env.sql_server.logged("ALTER TABLE [Customers] ADD CONSTRAINT [PK_Customers] PRIMARY KEY ([ID])"));
}

TEST_F(Headless, FailuresGiveANonZeroStatusAndTheErrorText) {
  env.sql_server.failStatementsContaining("CREATE TABLE");
  EXPECT_EQ(run({"--to-sqlserver", "Customers", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("error: Fake failure: CREATE TABLE [Customers]"));
  err.clear();
  EXPECT_EQ(run({"--to-access", "Nope", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("SQL Server has no table or view named Nope"));
  env.access.failStatementsContaining("CREATE TABLE");
  err.clear();
  EXPECT_EQ(run({"--to-access", "Orders", "--access-file", mdb}), 1);
  EXPECT_TRUE(err.contains("sql: CREATE TABLE `Orders`([ID] INT);")) << err.toStdString();
}

TEST_F(Headless, ACommandLineItCannotReadIsAUsageError) {
  EXPECT_EQ(run({"--to-access"}), 2);
  EXPECT_EQ(run({"--to-access", "T", "--overwrite", "maybe"}), 2);
  EXPECT_EQ(run({"--to-access", "T", "--bogus"}), 2);
  EXPECT_EQ(run({"--to-access", "T", "--to-sqlserver"}), 2);
  EXPECT_TRUE(err.contains("usage: ferrolink"));
  EXPECT_TRUE(env.sql_server.connectionStrings().empty());
}

}  // namespace
}  // namespace ferrolink::testing
