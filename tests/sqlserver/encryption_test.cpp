// Encrypted connections against the TDS test server started with TLS
// required: the program's connection string with "Encrypt=require" reaches
// FreeTDS (ODBC and db-lib), a table goes there and back over TLS, and a
// certificate that no known authority signed is refused, in words that say
// so, when "Trust server certificate" is off.
#include <gtest/gtest.h>

#include "platform/odbc/dblib_bulk_copy.h"
#include "tests/sqlserver/sqlserver_server_fixture.h"

namespace ferrolink::testing {
namespace {

using data::DataError;
using data::Value;

class EncryptedServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TdsTestServer::Options options;
    options.tls = TdsTestServer::Tls::require;
    server_ = std::make_unique<TdsTestServer>(options);
  }
  static void TearDownTestSuite() { server_.reset(); }
  // The program's string with the encryption pair after the password.
  static std::string ConnectionString(const std::string& encrypt, const std::string& trust,
                                      const std::string& database = "master") {
    return ProgramConnectionString(server_->host() + "," + std::to_string(server_->port()), database,
                                   server_->user(), server_->password()) +
           "Encrypt=" + encrypt + ";TrustServerCertificate=" + trust + ";";
  }
  static inline std::unique_ptr<TdsTestServer> server_;
};

TEST_F(EncryptedServer, ATableGoesThereAndBackOverTls) {
  auto c = data::NewConnection();
  c->open(ConnectionString("require", "yes"));
  c->execute("CREATE DATABASE [tls_db]");
  c->close();
  c->open(ConnectionString("require", "yes", "tls_db"));
  c->execute("CREATE TABLE t (id INT NOT NULL, name NVARCHAR(20), at DATETIME2)");
  const data::DateTime at{2026, 12, 8, 6, 30};
  // by bulk copy (db-lib's own login, encrypted too) and by the INSERT path
  ASSERT_TRUE(c->offersBulkCopy());
  auto copy = c->bulkCopy("t", {"id", "name", "at"});
  copy->addRow({int64_t{1}, std::string("\xC3\xBC" "ber TLS"), at});
  copy->finish();
  auto insert = c->bulkInsert("t", {"id", "name", "at"});
  insert->addRow({int64_t{2}, std::string("plain INSERT"), data::Null{}});
  insert->finish();
  auto rs = c->openRecordset("SELECT id, name, at FROM t ORDER BY id");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->field(1).value, Value{std::string("\xC3\xBC" "ber TLS")});
  EXPECT_EQ(rs->field(2).value, Value{at});
  rs->moveNext();
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->field(1).value, Value{std::string("plain INSERT")});
}

TEST_F(EncryptedServer, AnUnknownCertificateIsRefusedWhenTrustIsOffAndEncryptionOffIsTurnedAway) {
  for (const char* level : {"require", "request"}) {
    const std::string refused = OpenError(ConnectionString(level, "no"));
    EXPECT_NE(refused, "opened") << level;
    EXPECT_NE(refused.find("certificate"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Trust server certificate"), std::string::npos) << refused;
  }
  EXPECT_NE(OpenError(ConnectionString("off", "yes")), "opened");
  EXPECT_EQ(OpenError(ConnectionString("request", "yes")), "opened");
}

}  // namespace
}  // namespace ferrolink::testing
