// One TDS test server per suite, reached with the program's own connection
// string ("Driver={SQL Server};Server=127.0.0.1,<port>;..."), so every test
// goes through the translation to the real FreeTDS driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/data_access.h"
#include "platform/odbc/odbc_value_text.h"
#include "tests/support/tds_test_server.h"

namespace ferrolink::testing {

// The string exactly as the program builds it (port form).
inline std::string ProgramConnectionString(const std::string& server, const std::string& database,
                                           const std::string& user, const std::string& password) {
  return "Driver={SQL Server};Server=" + server + ";Database=" + database + ";Uid=" + user + ";Pwd=" + password + ";";
}

inline data::DateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, uint32_t ns = 0) {
  data::DateTime t;
  t.year = y, t.month = static_cast<uint8_t>(mo), t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h), t.minute = static_cast<uint8_t>(mi), t.second = static_cast<uint8_t>(s);
  t.nanosecond = ns;
  return t;
}

inline data::Decimal Dec(const std::string& text, int scale) { return *data::odbc::ParseDecimal(text, scale); }

// What opening `connection_string` says: "opened", or the error's text.
inline std::string OpenError(const std::string& connection_string) {
  auto c = data::NewConnection();
  try {
    c->open(connection_string);
  } catch (const data::DataError& e) {
    return e.what();
  }
  return "opened";
}

class SqlServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TdsTestServer::Options options;
    options.user = "ferrolink";
    options.password = "Se;cret}1";  // a ";" and a "}" must reach the server intact
    server_ = std::make_unique<TdsTestServer>(options);
  }
  static void TearDownTestSuite() { server_.reset(); }

  static TdsTestServer& server() { return *server_; }
  static std::string serverText() { return server_->host() + "," + std::to_string(server_->port()); }
  static std::string connectionString(const std::string& database = "master") {
    return ProgramConnectionString(serverText(), database, server_->user(), server_->password());
  }
  static std::unique_ptr<data::Connection> connect(const std::string& database = "master") {
    auto c = data::NewConnection();
    c->open(connectionString(database));
    return c;
  }
  // A database of its own for one test, so tests do not see each other's
  // tables.
  static std::string freshDatabase(const std::string& name) {
    auto c = connect();
    c->execute("CREATE DATABASE [" + name + "]");
    return name;
  }

 private:
  static inline std::unique_ptr<TdsTestServer> server_;
};

}  // namespace ferrolink::testing
