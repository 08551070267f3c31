// Copies of the Access files made by Microsoft Access, in a temporary folder,
// and mdbtools as the independent reader of what our engine wrote.
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "tests/accessdb_write/jet3_database_builder.h"
#include "tests/support/test_kit.h"

namespace ferrolink::testing {

// A writable copy of a file of the shared test data (never the original).
class AccessFileCopy {
 public:
  explicit AccessFileCopy(const QString& relative_path) {
    if (relative_path.startsWith(QLatin1String("access97/"))) {
      buildAccess97(relative_path.endsWith(QLatin1String("queries")));
      return;
    }
    path_ = dir_.filePath(relative_path.section('/', -1));
    ok_ = dir_.isValid() && CopySharedFile(relative_path, path_);
  }
  bool ok() const { return ok_; }
  const QString& path() const { return path_; }
  QString folder() const { return dir_.path(); }

 private:
  // No file made by Access 97 is at hand: "access97/tables" and
  // "access97/queries" build a new Access 97 database holding what the
  // Jet 4 and ACE samples hold (Table1 to Table4, or Table1 to Table3 and
  // the stored query SelectQuery).
  void buildAccess97(bool with_query) {
    path_ = dir_.filePath(with_query ? "queries97.mdb" : "tables97.mdb");
    try {
      accessdb::testing::BuildAccess97Database(path_.toStdString());
      {
        accessdb::OpenOptions options;
        options.read_write = true;
        auto db = accessdb::Database::open(path_.toStdString(), options);
        accessdb::sql::Executor sql(*db);
        for (int t = 1; t <= (with_query ? 3 : 4); ++t) {
          const std::string name = "[Table" + std::to_string(t) + "]";
          sql.execute("CREATE TABLE " + name + " ([id] INT, [name] TEXT(20), [note] MEMO)");
          sql.execute("INSERT INTO " + name + " VALUES (1, 'Zoë', 'first')");
          sql.execute("INSERT INTO " + name + " VALUES (2, 'Jürgen', NULL)");
        }
      }
      if (with_query) accessdb::testing::AddAccess97SelectQuery(path_.toStdString(), "SelectQuery", "Table1");
      ok_ = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }

  QTemporaryDir dir_;
  QString path_;
  bool ok_ = false;
};

// Standard output of an mdbtools command ("" when it failed).
inline QString MdbTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// User tables as mdb-tables sees them.
inline QStringList MdbTables(const QString& file) {
  QStringList names = MdbTool("mdb-tables", {"-1", file}).split('\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

// Stored queries as mdb-queries sees them.
inline QStringList MdbQueries(const QString& file) {
  QStringList names = MdbTool("mdb-queries", {"-1", file}).split('\n', Qt::SkipEmptyParts);
  for (QString& n : names) n = n.trimmed();
  names.removeAll(QString());
  names.sort();
  return names;
}

// A table's rows as CSV, as mdb-export writes them.
inline QString MdbExport(const QString& file, const QString& table) { return MdbTool("mdb-export", {file, table}); }

}  // namespace ferrolink::testing
