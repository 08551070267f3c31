// Fixture for the transfer suites that run through the real back ends: one
// TDS test server per suite, a fresh database per test, and a copy of an
// empty Access file. Written Access files are read back with mdbtools too.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "tests/support/tds_test_server.h"
#include "tests/transfer/transfer_fixture.h"

namespace ferrolink::testing {

using Rows = std::vector<std::vector<data::Value>>;

class EndToEndFixture : public ::testing::Test, public TransferFixture {
 protected:
  static void SetUpTestSuite() {
    TdsTestServer::Options options;
    options.password = "Secret1";  // the program's connection string passes it unbraced
    server = new TdsTestServer(options);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A new database named after `prefix` and an empty Access 2003 target.
  void prepare(const std::string& prefix) {
    static int counter = 0;
    database = prefix + std::to_string(++counter);
    logins.sql() = {QString::fromStdString(server->host()), QString::number(server->port()),
                    QString::fromStdString(server->user()), QString::fromStdString(server->password()),
                    QString::fromStdString(database), false};
    run(*openServer("master"), {"CREATE DATABASE [" + database + "]"});
    mdb = dir.filePath("target.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERROLINK_SHARED_DATA "/templates/empty2003.mdb"), mdb));
    QFile::setPermissions(mdb, QFile::ReadOwner | QFile::WriteOwner);
    env.use_real_connections = true;
    logins.access() = {mdb, QString()};
  }

  std::unique_ptr<data::Connection> openServer(const std::string& db) {
    SqlServerLogin login = logins.sqlServerLogin();
    login.database = QString::fromStdString(db);
    auto c = data::NewConnection();
    c->open(SqlServerConnectionString(login).toStdString());
    return c;
  }
  std::unique_ptr<data::Connection> openAccess() {
    auto c = data::NewConnection();
    c->open(AccessConnectionString(logins.accessSource()).toStdString());
    return c;
  }
  // Another Access file than the target, say the source of a round trip.
  static std::unique_ptr<data::Connection> openAccessAt(const QString& path) {
    auto c = data::NewConnection();
    c->open(AccessConnectionString(AccessSource{path, QString()}).toStdString());
    return c;
  }
  static void run(data::Connection& c, std::initializer_list<std::string> statements) {
    for (const auto& s : statements) {
      try {
        c.execute(s);
      } catch (const std::exception& e) {
        ADD_FAILURE() << s << ": " << e.what();
      }
    }
  }
  void runServer(const std::string& db, std::initializer_list<std::string> statements) {
    run(*openServer(db), statements);
  }
  void runAccess(std::initializer_list<std::string> statements) { run(*openAccess(), statements); }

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
  // mdb-export of a table of the Access target (`extra` before the file).
  QString mdbExport(const QString& table, const QStringList& extra = {}) {
    QProcess p;
    p.start("mdb-export", extra + QStringList{mdb, table});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
  }

  static inline TdsTestServer* server = nullptr;
  std::string database;
  QTemporaryDir dir;
  QString mdb;
};

}  // namespace ferrolink::testing
