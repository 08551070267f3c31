// Fixture for the transfer suites that run through the real back ends: one
// TDS test server per suite, a fresh database per test, and a copy of an
// empty Access file. Written Access files are read back with mdbtools too.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <string>

#include "connect/access_connection_string.h"
#include "tests/support/server_suite.h"
#include "tests/transfer/transfer_fixture.h"

namespace ferrolink::testing {

class EndToEndFixture : public ServerSuite, public TransferFixture {
 protected:
  // A new database named after `prefix` and an empty Access 2003 target.
  void prepare(const std::string& prefix) {
    database = freshDatabase(prefix);
    logins.sql() = serverLogin(database);
    mdb = dir.filePath("target.mdb");
    ASSERT_TRUE(CopySharedFile("templates/empty2003.mdb", mdb));
    env.backends = Backends::Real;
    logins.access() = {mdb, QString()};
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
  void runAccess(std::initializer_list<std::string> statements) { run(*openAccess(), statements); }

  // mdb-export of a table of the Access target (`extra` before the file).
  QString mdbExport(const QString& table, const QStringList& extra = {}) {
    QProcess p;
    p.start("mdb-export", extra + QStringList{mdb, table});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
  }

  // The user tables of the Access target as mdb-tables lists them, sorted.
  QStringList mdbTables() {
    QProcess p;
    p.start("mdb-tables", {"-1", mdb});
    p.waitForFinished(20000);
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
  }

  std::string database;
  QTemporaryDir dir;
  QString mdb;
};

}  // namespace ferrolink::testing
