// Copies of the Access files made by Microsoft Access, in a temporary folder,
// and mdbtools as the independent reader of what our engine wrote.
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ferrolink::testing {

// A writable copy of a file of the shared test data (never the original).
class AccessFileCopy {
 public:
  explicit AccessFileCopy(const QString& relative_path) {
    const QString source = QStringLiteral(FERROLINK_SHARED_DATA "/") + relative_path;
    path_ = dir_.filePath(relative_path.section('/', -1));
    ok_ = dir_.isValid() && QFile::copy(source, path_) &&
          QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
  }
  bool ok() const { return ok_; }
  const QString& path() const { return path_; }
  QString folder() const { return dir_.path(); }

 private:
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
