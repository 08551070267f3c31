// One TDS test server per suite for the suites of the program's windows and
// procedures, reached as the program reaches SQL Server: through its login
// fields and the connection string it builds from them. Each test can have a
// database of its own, so no test sees another's objects.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "shell/kit/logins.h"
#include "connect/sqlserver_connection.h"
#include "platform/data_access.h"
#include "tests/support/tds_test_server.h"

namespace ferrolink::testing {

using Rows = std::vector<std::vector<data::Value>>;

class ServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TdsTestServer::Options options;
    options.password = "Secret1";  // typed into a field and passed unbraced, so no ';' in it
    server_ = std::make_unique<TdsTestServer>(options);
  }
  static void TearDownTestSuite() { server_.reset(); }

  static TdsTestServer& server() { return *server_; }
  // The login a user types for `database` on the suite's server.
  static SqlServerLogin serverLogin(const std::string& database) {
    return SqlServerLogin{QString::fromStdString(server_->host()), QString::number(server_->port()),
                          QString::fromStdString(server_->user()), QString::fromStdString(server_->password()),
                          QString::fromStdString(database), false};
  }
  static std::unique_ptr<data::Connection> openServer(const std::string& database) {
    auto c = data::NewConnection();
    c->open(SqlServerConnectionString(serverLogin(database)).toStdString());
    return c;
  }
  // A new, empty database named `prefix` and a number.
  static std::string freshDatabase(const std::string& prefix) {
    static int counter = 0;
    const std::string name = prefix + std::to_string(++counter);
    runServer("master", {"CREATE DATABASE [" + name + "]"});
    return name;
  }
  // Runs each statement; one that fails is a test failure naming it.
  static void run(data::Connection& c, std::initializer_list<std::string> statements) {
    for (const auto& s : statements) {
      try {
        c.execute(s);
      } catch (const std::exception& e) {
        ADD_FAILURE() << s << ": " << e.what();
      }
    }
  }
  static void runServer(const std::string& database, std::initializer_list<std::string> statements) {
    run(*openServer(database), statements);
  }
  // Every row of a query; `names` gets the column names.
  static Rows readAll(data::Connection& c, const std::string& sql, std::vector<std::string>* names = nullptr) {
    auto rs = c.openRecordset(sql);
    if (names) {
      names->clear();
      for (int i = 0; i < rs->fieldCount(); ++i) names->push_back(rs->field(i).name);
    }
    Rows rows;
    for (; !rs->eof(); rs->moveNext()) {
      std::vector<data::Value> row;
      for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(rs->field(i).value);
      rows.push_back(row);
    }
    return rows;
  }

 private:
  static inline std::unique_ptr<TdsTestServer> server_;
};

}  // namespace ferrolink::testing
