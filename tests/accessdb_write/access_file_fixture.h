// Helpers for tests that write Access files: a scratch copy of a template or
// test file, statements run through the engine, and the three ways every
// result is checked — reopened by our engine, read by mdbtools, and the
// storage check.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_check.h"
#include "accessdb/executor.h"
#include "accessdb/value.h"
#include "accessdb/write/storage_check.h"
#include "write_test_files.h"

namespace accessdb::testing {

inline std::string SharedFile(const std::string& relative) {
  return std::string(FERROLINK_SHARED_DATA) + "/" + relative;
}

inline const std::vector<std::string>& Templates() {
  static const std::vector<std::string> names = {"templates/empty2000.mdb",   "templates/empty2003.mdb",
                                                 "templates/empty2007.accdb", "templates/empty2010.accdb",
                                                 "templates/empty2016.accdb", "templates/empty2019.accdb"};
  return names;
}

// Runs a shell command and returns its standard output ("" on failure).
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs statements through one session on `db`; stops at the first failure
// and returns its message ("" when all succeeded).
inline std::string RunStatements(Database& db, const std::vector<std::string>& statements) {
  sql::Executor ex(db);
  for (const auto& s : statements) {
    try {
      ex.execute(s);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  return "";
}

// All rows of a table as our engine reads them, each value in the tool's
// text form, fields joined by '|'.
inline std::vector<std::string> EngineRows(Database& db, const std::string& table) {
  auto cur = db.scan(db.table(table));
  std::vector<std::string> out;
  while (cur->next()) {
    std::string line;
    for (size_t i = 0; i < cur->row().size(); ++i) {
      if (i) line += '|';
      line += cur->row()[i].isNull() ? "NULL" : FormatValue(cur->row()[i]);
    }
    out.push_back(line);
  }
  return out;
}

// Problems the storage check and the index check find (every table's
// indexes, the system catalog's included).
inline std::vector<std::string> StorageProblems(Database& db) {
  std::vector<std::string> problems = write::CheckStorage(db).problems;
  IndexCheckResult indexes;
  for (const auto& e : db.catalog()) {
    if (!e.isTable()) continue;
    try {
      CheckTableIndexes(db, *db.tableAtPage(e.tdefPage(), e.name), indexes);
    } catch (const std::exception& ex) {
      problems.push_back(e.name + ": " + ex.what());
    }
  }
  problems.insert(problems.end(), indexes.problems.begin(), indexes.problems.end());
  return problems;
}

// A writable copy of a shared file in a scratch folder.
class AccessCopy {
 public:
  explicit AccessCopy(const std::string& relative) {
    path_ = dir_.file(std::filesystem::path(relative).filename().string());
    std::filesystem::copy_file(SharedFile(relative), path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const std::string& path() const { return path_; }

  std::unique_ptr<Database> openForWrite() {
    OpenOptions o;
    o.read_write = true;
    return Database::open(path_, o);
  }
  std::unique_ptr<Database> openForRead() { return Database::open(path_); }

  // Runs statements in one session; stops at the first failure and returns
  // its message ("" when all succeeded).
  std::string run(const std::vector<std::string>& statements) {
    auto db = openForWrite();
    db->pager().setSyncMode(SyncMode::Normal);  // kill-safe; power-cut safety is the pager suite's
    return RunStatements(*db, statements);
  }

  // All rows of a table as our engine reads them, each value in the tool's
  // text form, fields joined by '|'.
  std::vector<std::string> rows(const std::string& table) { return EngineRows(*openForRead(), table); }

  // Problems the storage check and the index check find (every table's
  // indexes, the system catalog's included).
  std::vector<std::string> storageProblems() { return StorageProblems(*openForRead()); }

  std::string mdbTables() { return Run("mdb-tables -1 " + Quote(path_) + " 2>&1"); }
  std::string mdbSchema(const std::string& table) {
    return Run("mdb-schema -T " + Quote(table) + " " + Quote(path_) + " 2>&1");
  }
  std::string mdbExport(const std::string& table, int* status = nullptr) {
    return Run("mdb-export -D '%Y-%m-%d %H:%M:%S' " + Quote(path_) + " " + Quote(table) + " 2>&1", status);
  }

 private:
  ScratchDir dir_;
  std::string path_;
};

}  // namespace accessdb::testing
