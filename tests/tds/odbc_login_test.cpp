// The TDS test server seen through unixODBC and FreeTDS: login checks,
// a first batch, persistence across a restart, and the statement log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/tds_test_server.h"
#include "tests/tds/odbc_probe.h"

namespace ferrolink::testing {
namespace {

std::string connectionString(const TdsTestServer& server, const std::string& db, const std::string& user,
                             const std::string& password) {
  return "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(server.port()) + ";Database=" + db +
         ";Uid=" + user + ";Pwd={" + password + "};TDS_Version=7.4;ClientCharset=UTF-8;";
}

bool hasNative(const OdbcProbe& probe, int native) {
  for (const auto& d : probe.diagnostics()) {
    if (d.native == native) return true;
  }
  return false;
}

TEST(TdsServerLogin, RightLoginConnectsAndRunsABatch) {
  TdsTestServer server;
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect(server.connectionString())) << probe.diagnosticText();
  ASSERT_TRUE(probe.run("SELECT 1 AS one, DB_NAME() AS db")) << probe.diagnosticText();
  ASSERT_EQ(probe.results().size(), 1u);
  EXPECT_EQ(probe.results()[0].columns[0].name, "one");
  EXPECT_EQ(probe.results()[0].columns[0].sql_type, SQL_INTEGER);
  EXPECT_EQ(*probe.results()[0].rows[0][1], "master");
}

// host\instance without a port: FreeTDS asks the browser on UDP 1434 for the
// instance's port. Needs that port free on the loopback (skipped otherwise).
TEST(TdsServerLogin, NamedInstanceIsFoundThroughTheBrowser) {
  TdsTestServer::Options options;
  options.instance = "FERROINST";
  std::unique_ptr<TdsTestServer> server;
  try {
    server = std::make_unique<TdsTestServer>(options);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "UDP port 1434 is not available here: " << e.what();
  }
  const std::string tail = ";Database=master;Uid=" + server->user() + ";Pwd={" + server->password() +
                           "};TDS_Version=7.4;ClientCharset=UTF-8;";
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect("Driver=FreeTDS;Server=127.0.0.1\\ferroinst" + tail)) << probe.diagnosticText();
  ASSERT_TRUE(probe.run("SELECT DB_NAME()")) << probe.diagnosticText();
  EXPECT_EQ(probe.scalar(), "master");
  // (An unknown instance gets no answer; FreeTDS then retries for 16 s, too
  // long for a suite: the browser's silence is covered by test_browser.py.)
}

TEST(TdsServerLogin, WrongPasswordFailsWith18456) {
  TdsTestServer server;
  OdbcProbe probe;
  EXPECT_FALSE(probe.connect(connectionString(server, "master", server.user(), "wrong")));
  EXPECT_TRUE(hasNative(probe, 18456)) << probe.diagnosticText();
  EXPECT_NE(probe.diagnosticText().find("Login failed for user '" + server.user() + "'."), std::string::npos);
}

TEST(TdsServerLogin, WrongUserFailsWith18456) {
  TdsTestServer server;
  OdbcProbe probe;
  EXPECT_FALSE(probe.connect(connectionString(server, "master", "nobody", server.password())));
  EXPECT_NE(probe.diagnosticText().find("Login failed for user 'nobody'."), std::string::npos) << probe.diagnosticText();
}

TEST(TdsServerLogin, UnknownDatabaseFailsWith4060) {
  TdsTestServer server;
  OdbcProbe probe;
  EXPECT_FALSE(probe.connect(server.connectionString("NoSuchDb")));
  EXPECT_TRUE(hasNative(probe, 4060)) << probe.diagnosticText();
  EXPECT_NE(probe.diagnosticText().find("Cannot open database \"NoSuchDb\" requested by the login. The login failed."),
            std::string::npos);
}

TEST(TdsServerLogin, CreatedDatabaseAcceptsLoginsAndSurvivesARestart) {
  TdsTestServer server;
  {
    OdbcProbe probe;
    ASSERT_TRUE(probe.connect(server.connectionString()));
    ASSERT_TRUE(probe.run("CREATE DATABASE Shop")) << probe.diagnosticText();
  }
  {
    OdbcProbe probe;
    ASSERT_TRUE(probe.connect(server.connectionString("Shop"))) << probe.diagnosticText();
    ASSERT_TRUE(probe.run("CREATE TABLE [Orders] ([Id] INT NOT NULL, [Name] NVARCHAR(20))"));
    ASSERT_TRUE(probe.run("INSERT INTO [Orders] ([Id],[Name]) VALUES (1,N'Żółw'),(2,NULL)")) << probe.diagnosticText();
  }
  server.restart();
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect(server.connectionString("Shop"))) << probe.diagnosticText();
  ASSERT_TRUE(probe.run("SELECT * FROM Orders")) << probe.diagnosticText();
  ASSERT_EQ(probe.results()[0].rows.size(), 2u);
  EXPECT_EQ(*probe.results()[0].rows[0][1], "Żółw");
  EXPECT_FALSE(probe.results()[0].rows[1][1].has_value());
}

// FreeTDS reads the file named by FREETDSCONF at each connect; the variable is
// put back when the scope ends.
class FreetdsConfScope {
 public:
  explicit FreetdsConfScope(const std::string& path) {
    if (const char* old = std::getenv("FREETDSCONF")) old_ = old;
    setenv("FREETDSCONF", path.c_str(), 1);
  }
  ~FreetdsConfScope() {
    if (old_.empty()) {
      unsetenv("FREETDSCONF");
    } else {
      setenv("FREETDSCONF", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

TEST(TdsServerLogin, EncryptedConnectionsAndTheCertificateCheck) {
  TdsTestServer::Options options;
  options.tls = TdsTestServer::Tls::require;
  TdsTestServer server(options);
  const std::string encrypted = server.connectionString() + "Encryption=require;";
  {
    // no "ca file": FreeTDS encrypts and takes the self-signed certificate
    OdbcProbe probe;
    ASSERT_TRUE(probe.connect(encrypted)) << probe.diagnosticText();
    ASSERT_TRUE(probe.run("SELECT N'over TLS'")) << probe.diagnosticText();
    EXPECT_EQ(probe.scalar(), "over TLS");
  }
  const std::string checked = server.servernameConnectionString() + "Encryption=require;";
  {
    // the server's own certificate as the trusted authority
    FreetdsConfScope conf(server.writeFreetdsConf(server.certificatePath()));
    OdbcProbe probe;
    ASSERT_TRUE(probe.connect(checked)) << probe.diagnosticText();
    ASSERT_TRUE(probe.run("SELECT 1")) << probe.diagnosticText();
    EXPECT_EQ(probe.scalar(), "1");
  }
  {
    // the system's authorities do not know the certificate: refused
    FreetdsConfScope conf(server.writeFreetdsConf("system"));
    OdbcProbe probe;
    EXPECT_FALSE(probe.connect(checked));
    EXPECT_FALSE(probe.diagnostics().empty());
  }
  {
    // a client that will not encrypt is turned away by "require"
    OdbcProbe probe;
    EXPECT_FALSE(probe.connect(server.connectionString() + "Encryption=off;"));
  }
}

TEST(TdsServerLogin, OfferedEncryptionServesPlainAndEncryptedClients) {
  TdsTestServer::Options options;
  options.tls = TdsTestServer::Tls::offer;
  TdsTestServer server(options);
  for (const char* encryption : {"off", "request", "require"}) {
    OdbcProbe probe;
    ASSERT_TRUE(probe.connect(server.connectionString() + "Encryption=" + encryption + ";"))
        << encryption << ": " << probe.diagnosticText();
    ASSERT_TRUE(probe.run("SELECT 2")) << probe.diagnosticText();
    EXPECT_EQ(probe.scalar(), "2");
  }
  EXPECT_TRUE(TdsTestServer().certificatePath().empty());
}

TEST(TdsServerLogin, StatementLogHoldsEveryBatchOnItsOwnLine) {
  TdsTestServer server;
  OdbcProbe probe;
  ASSERT_TRUE(probe.connect(server.connectionString()));
  ASSERT_TRUE(probe.run("SELECT 1\nSELECT 2"));
  bool found = false;
  for (const auto& line : server.loggedStatements()) {
    if (line.find("SELECT 1\\nSELECT 2") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ferrolink::testing
