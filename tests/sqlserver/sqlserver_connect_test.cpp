// Module MSSQL's login procedures and catalog: the connection string as the
// program builds it, "Test Connection" both ways, the silent check, and the
// SQL Server list filled from a real catalog (TDS test server, FreeTDS).
#include <gtest/gtest.h>

#include "shell/kit/object_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/kit/object_kinds.h"
#include "connect/sqlserver_catalog.h"
#include "connect/sqlserver_connection.h"
#include "tests/sqlserver/sqlserver_server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

namespace ferrolink::testing {
namespace {

// Tests the SQL Server login procedures. SqlServerConnectionString turns a SqlServerLogin into the
// driver's connection string, and these checks need no server. TestConnection, CanConnectSqlServer
// and AddTablesToMSSQLListbox take FixedLoginFields built from the test server's address and
// report through TestEnv, which records shown messages, busy-pointer changes and event pumps.
// SilentListener stands in for a server that accepts a connection and never answers, so the login
// timeout can be exercised after SetServerTimeouts shortens it.
SqlServerLogin Login(QString server, QString port, QString user, QString password, QString database, bool local) {
  SqlServerLogin l;
  l.server = server, l.port = port, l.user = user, l.password = password, l.database = database, l.local = local;
  return l;
}

TEST(SqlServerConnectionStringTest, LocalFormLeavesThePortOut) {
  // With local set, the server text is used alone and the port 1433 is left out.
  EXPECT_EQ(SqlServerConnectionString(Login("localhost\\SQLEXPRESS", "1433", "sa", "pw", "Sales", true)),
            "Driver={SQL Server};Server=localhost\\SQLEXPRESS;Database=Sales;Uid=sa;Pwd=pw;");
}

TEST(SqlServerConnectionStringTest, PortFormKeepsTheCommaEvenWithAnEmptyPort) {
  // With local cleared the form is "server,port", and the comma stays even when the port is empty.
  EXPECT_EQ(SqlServerConnectionString(Login("db1", "", "sa", "pw", "Sales", false)),
            "Driver={SQL Server};Server=db1,;Database=Sales;Uid=sa;Pwd=pw;");
  EXPECT_EQ(SqlServerConnectionString(Login("db1", "1500", "sa", "pw", "Sales", false)),
            "Driver={SQL Server};Server=db1,1500;Database=Sales;Uid=sa;Pwd=pw;");
}

TEST(SqlServerConnectionStringTest, ValuesAreInsertedAsTypedEvenWhenEmptyOrOdd) {
  EXPECT_EQ(SqlServerConnectionString(Login("", "", "", "", "", true)),
            "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;");
  // Nothing is quoted or braced: "u;x" and "p}w;" go in verbatim, which is why the string ends
  // "Pwd=p}w;;".
  EXPECT_EQ(SqlServerConnectionString(Login(" h ", "1", "u;x", "p}w;", "d b", false)),
            "Driver={SQL Server};Server= h ,1;Database=d b;Uid=u;x;Pwd=p}w;;");
}

TEST(SqlServerConnectionStringTest, AnEncryptionChoiceFollowsThePasswordOnlyWhenItIsNotTheDefault) {
  SqlServerLogin login = Login("db1", "1433", "sa", "pw", "Sales", false);
  const QString plain = "Driver={SQL Server};Server=db1,1433;Database=Sales;Uid=sa;Pwd=pw;";
  // The default, encrypt "request" with the certificate trusted, adds nothing after the password.
  EXPECT_EQ(SqlServerConnectionString(login), plain);  // request, certificate trusted
  login.encrypt = "require";
  // Any other choice appends both the Encrypt and TrustServerCertificate keys after the password.
  EXPECT_EQ(SqlServerConnectionString(login), plain + "Encrypt=require;TrustServerCertificate=yes;");
  login.encrypt = "request";
  login.trust_server_certificate = false;
  EXPECT_EQ(SqlServerConnectionString(login), plain + "Encrypt=request;TrustServerCertificate=no;");
  // a password that ends like the pair is followed by the choice, so it stays the password's
  login = Login("db1", "1433", "sa", "x;Encrypt=off;TrustServerCertificate=no", "Sales", false);
  EXPECT_TRUE(SqlServerConnectionString(login).endsWith(
      "Pwd=x;Encrypt=off;TrustServerCertificate=no;Encrypt=request;TrustServerCertificate=yes;"));
}

class MssqlProcedures : public SqlServerSuite {
 protected:
  // An empty password argument means the server's real one. local is cleared so the fixture's port
  // is used, and the login is wrapped with an empty AccessSource.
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
  // Shared by each test of the class: it records the messages shown, busy changes and event pumps.
  TestEnv env;
};

TEST_F(MssqlProcedures, TestConnectionWithAWorkingLoginSaysSoUnderTheBusyPointer) {
  // One message with the program's title and no icon, and the busy pointer set and then cleared.
  TestConnection(env, Fields(), nullptr);
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text, "Connection successful.");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(MssqlProcedures, TestConnectionWithAWrongPasswordShowsOnlyItsOwnMessage) {
  TestConnection(env, Fields("master", "wrong"), nullptr);
  // A failed login shows only the procedure's own message, without the driver's text.
  EXPECT_EQ(env.script().messages(), QStringList{"Could not connect. Please check with your administrator."});
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

TEST_F(MssqlProcedures, TestConnectionWithAnUnknownDatabaseOrClosedPortCannotConnect) {
  TestConnection(env, Fields("NoSuchDatabase"), nullptr);
  FixedLoginFields closed = Fields();
  // Port 1 on the test host, where nothing listens.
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
  // None of the three checks showed any message.
  EXPECT_TRUE(env.script().shown.empty());
}

// A server that accepts the connection and never answers: a listening
// socket nobody reads from (the kernel completes the handshake by itself).
class SilentListener {
 public:
  SilentListener() {
    // The zero-initialised address leaves port 0, so bind takes a free port chosen by the kernel,
    // which getsockname then reads back.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket listens with a backlog of 8 but accept is never called, so a client connects and
    // then waits for a reply that never comes.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on the loopback interface");
    port_ = ntohs(address.sin_port);
  }
  // Closing the descriptor stops the listening.
  ~SilentListener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(MssqlProcedures, AServerThatNeverAnswersEndsInTheUsualFailureAfterTheLoginTimeout) {
  const data::ServerTimeouts defaults = data::CurrentServerTimeouts();
  // The default login timeout is 15 seconds.
  EXPECT_EQ(defaults.login_seconds, 15);
  // {1, 1} shortens both timeouts to one second, so each of the three attempts below fails
  // quickly.
  data::SetServerTimeouts({1, 1});
  SilentListener silent;
  FixedLoginFields fields = Fields();
  fields.sql().port = QString::number(silent.port());
  TestConnection(env, fields, nullptr);
  EXPECT_FALSE(CanConnectSqlServer(env, fields));
  ObjectList list;
  AddTablesToMSSQLListbox(env, fields, &list);
  // The defaults are restored before the assertions, so a failing ASSERT cannot leave short
  // timeouts for later tests.
  data::SetServerTimeouts(defaults);
  const QStringList shown = env.script().messages();
  ASSERT_GE(shown.size(), 2);
  // TestConnection shows its own message and CanConnectSqlServer shows nothing, so the second
  // message is the catalog step's, with the driver's timeout text and the procedure's name.
  EXPECT_EQ(shown[0], "Could not connect. Please check with your administrator.");
  EXPECT_TRUE(shown[1].startsWith("[FreeTDS][SQL Server]Timeout expired")) << shown[1].toStdString();
  EXPECT_TRUE(shown[1].contains("MSSQL.AddTablesToMSSQLListbox at line 108")) << shown[1].toStdString();
  EXPECT_FALSE(env.test_events().isBusy(nullptr));
}

TEST_F(MssqlProcedures, CatalogListsEverySchemaWithKindsAndNoSystemObjects) {
  const std::string db = freshDatabase("catalog_db");
  auto c = connect(db);
  c->execute("CREATE TABLE Orders (id INT)");
  c->execute("CREATE SCHEMA sales");
  c->execute("CREATE TABLE sales.Orders (id INT)");
  c->execute("CREATE TABLE sales.Regions (id INT)");
  c->execute("CREATE VIEW Totals AS SELECT id FROM Orders");
  ObjectList list;
  // The stale entry must be gone afterwards, because the list is refilled rather than added to.
  AppendEntry(&list, "stale", kKindTable);
  AddTablesToMSSQLListbox(env, Fields(db), &list);
  EXPECT_TRUE(env.script().shown.empty()) << env.script().messages().join("\n").toStdString();
  QStringList entries = testing::Entries(&list);
  // Both Orders appear, the one outside dbo with its schema; sys and
  // INFORMATION_SCHEMA views never do.
  EXPECT_EQ(entries.count("Orders:TABLE"), 1);
  EXPECT_EQ(entries.count("sales.Orders:TABLE"), 1);
  EXPECT_TRUE(entries.contains("sales.Regions:TABLE"));
  EXPECT_TRUE(entries.contains("Totals:VIEW"));
  EXPECT_EQ(entries.size(), 4) << entries.join(", ").toStdString();
  // Window events ran before every table row, never before view rows.
  EXPECT_EQ(env.test_events().pumps, 3);
}

TEST_F(MssqlProcedures, EmptyDatabaseGivesAnEmptyListAndRefillFollowsTheDatabaseField) {
  const std::string empty = freshDatabase("empty_db");
  const std::string full = freshDatabase("full_db");
  connect(full)->execute("CREATE TABLE Customers (id INT)");
  ObjectList list;
  AddTablesToMSSQLListbox(env, Fields(full), &list);
  EXPECT_EQ(testing::Entries(&list), QStringList{"Customers:TABLE"});
  // Refilling for the empty database also clears the Customers entry left by the first fill.
  AddTablesToMSSQLListbox(env, Fields(empty), &list);
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(MssqlProcedures, CatalogOfAFailedLoginReportsEachStepAndEndsItsLoop) {
  ObjectList list;
  // The old entry is cleared even though the login fails.
  AppendEntry(&list, "old", kKindView);
  AddTablesToMSSQLListbox(env, Fields("master", "wrong"), &list);
  const QStringList reports = env.script().messages();
  // Each failing step gives its own report under the "Application Error" title, and the list ends
  // up empty.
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
