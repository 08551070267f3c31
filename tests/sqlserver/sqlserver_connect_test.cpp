// Module MSSQL's login procedures and catalog: the connection string as the
// program builds it, "Test Connection" both ways, the silent check, and the
// SQL Server list filled from a real catalog (TDS test server, FreeTDS).
#include <gtest/gtest.h>

#include <QListWidget>

#include "shell/kit/object_kinds.h"
#include "connect/sqlserver_catalog.h"
#include "connect/sqlserver_connection.h"
#include "tests/sqlserver/sqlserver_server_fixture.h"
#include "tests/support/test_env.h"

namespace ferrolink::testing {
namespace {

SqlServerLogin Login(QString server, QString port, QString user, QString password, QString database, bool local) {
  SqlServerLogin l;
  l.server = server, l.port = port, l.user = user, l.password = password, l.database = database, l.local = local;
  return l;
}

TEST(SqlServerConnectionStringTest, LocalFormLeavesThePortOut) {
  EXPECT_EQ(SqlServerConnectionString(Login("localhost\\SQLEXPRESS", "1433", "sa", "pw", "Sales", true)),
            "Driver={SQL Server};Server=localhost\\SQLEXPRESS;Database=Sales;Uid=sa;Pwd=pw;");
}

TEST(SqlServerConnectionStringTest, PortFormKeepsTheCommaEvenWithAnEmptyPort) {
  EXPECT_EQ(SqlServerConnectionString(Login("db1", "", "sa", "pw", "Sales", false)),
            "Driver={SQL Server};Server=db1,;Database=Sales;Uid=sa;Pwd=pw;");
  EXPECT_EQ(SqlServerConnectionString(Login("db1", "1500", "sa", "pw", "Sales", false)),
            "Driver={SQL Server};Server=db1,1500;Database=Sales;Uid=sa;Pwd=pw;");
}

TEST(SqlServerConnectionStringTest, ValuesAreInsertedAsTypedEvenWhenEmptyOrOdd) {
  EXPECT_EQ(SqlServerConnectionString(Login("", "", "", "", "", true)),
            "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;");
  EXPECT_EQ(SqlServerConnectionString(Login(" h ", "1", "u;x", "p}w;", "d b", false)),
            "Driver={SQL Server};Server= h ,1;Database=d b;Uid=u;x;Pwd=p}w;;");
}

class MssqlProcedures : public SqlServerSuite {
 protected:
  FixedLoginFields Fields(const std::string& database = "master", const std::string& password = "") const {
    SqlServerLogin l;
    l.server = QString::fromStdString(server().host());
    l.port = QString::number(server().port());
    l.user = QString::fromStdString(server().user());
    l.password = QString::fromStdString(password.empty() ? server().password() : password);
    l.database = QString::fromStdString(database);
    l.local = false;
    return FixedLoginFields(l, AccessSource{});
  }
  static QStringList Entries(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text() + "=" + EntryKind(&list, i);
    return out;
  }
  TestEnv env;
};

TEST_F(MssqlProcedures, TestConnectionWithAWorkingLoginSaysSoUnderTheBusyPointer) {
  TestConnection(env, Fields(), nullptr);
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Connection successful.");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(MssqlProcedures, TestConnectionWithAWrongPasswordShowsOnlyItsOwnMessage) {
  TestConnection(env, Fields("master", "wrong"), nullptr);
  EXPECT_EQ(env.script().messages(), QStringList{"Could not connect. Please check with your administrator."});
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

TEST_F(MssqlProcedures, TestConnectionWithAnUnknownDatabaseOrClosedPortCannotConnect) {
  TestConnection(env, Fields("NoSuchDatabase"), nullptr);
  FixedLoginFields closed = Fields();
  closed.sql().port = "1";
  TestConnection(env, closed, nullptr);
  EXPECT_EQ(env.script().messages(), (QStringList{"Could not connect. Please check with your administrator.",
                                                  "Could not connect. Please check with your administrator."}));
}

TEST_F(MssqlProcedures, CanConnectIsSilentBothWays) {
  EXPECT_TRUE(CanConnectSqlServer(env, Fields()));
  EXPECT_FALSE(CanConnectSqlServer(env, Fields("master", "wrong")));
  FixedLoginFields local = Fields();
  local.sql().local = true;  // no port: FreeTDS tries 1433, where nothing listens here
  EXPECT_FALSE(CanConnectSqlServer(env, local));
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(MssqlProcedures, CatalogListsBareNamesOfEverySchemaWithKindsAndNoSystemObjects) {
  const std::string db = freshDatabase("catalog_db");
  auto c = connect(db);
  c->execute("CREATE TABLE Orders (id INT)");
  c->execute("CREATE SCHEMA sales");
  c->execute("CREATE TABLE sales.Orders (id INT)");
  c->execute("CREATE TABLE sales.Regions (id INT)");
  c->execute("CREATE VIEW Totals AS SELECT id FROM Orders");
  QListWidget list;
  AppendEntry(&list, "stale", kKindTable);
  AddTablesToMSSQLListbox(env, Fields(db), &list);
  EXPECT_TRUE(env.script().shown.empty()) << env.script().messages().join("\n").toStdString();
  QStringList entries = Entries(list);
  // Both Orders (dbo and sales) appear, bare; sys and INFORMATION_SCHEMA
  // views never do.
  EXPECT_EQ(entries.count("Orders=TABLE"), 2);
  EXPECT_TRUE(entries.contains("Regions=TABLE"));
  EXPECT_TRUE(entries.contains("Totals=VIEW"));
  EXPECT_EQ(entries.size(), 4) << entries.join(", ").toStdString();
  // Window events ran before every table row, never before view rows.
  EXPECT_EQ(env.test_events().pumps, 3);
}

TEST_F(MssqlProcedures, EmptyDatabaseGivesAnEmptyListAndRefillFollowsTheDatabaseField) {
  const std::string empty = freshDatabase("empty_db");
  const std::string full = freshDatabase("full_db");
  connect(full)->execute("CREATE TABLE Customers (id INT)");
  QListWidget list;
  AddTablesToMSSQLListbox(env, Fields(full), &list);
  EXPECT_EQ(Entries(list), QStringList{"Customers=TABLE"});
  AddTablesToMSSQLListbox(env, Fields(empty), &list);
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(MssqlProcedures, CatalogOfAFailedLoginReportsEachStepAndEndsItsLoop) {
  QListWidget list;
  AppendEntry(&list, "old", kKindView);
  AddTablesToMSSQLListbox(env, Fields("master", "wrong"), &list);
  const QStringList reports = env.script().messages();
  ASSERT_GE(reports.size(), 3);
  EXPECT_TRUE(reports[0].startsWith("[FreeTDS][SQL Server]Login failed for user 'ferrolink'.")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("in Duvexa11/7/2013.MSSQL.AddTablesToMSSQLListbox at line 108"));
  EXPECT_TRUE(reports[1].contains("at line 112"));
  EXPECT_TRUE(reports[2].contains("at line 116"));
  for (const auto& d : env.script().shown) EXPECT_EQ(d.title, "Application Error");
  EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace ferrolink::testing
