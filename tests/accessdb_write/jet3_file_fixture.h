// Helpers for the Access 97 (Jet 3) writing tests: a freshly built Access 97
// database in a scratch folder, statements run through the engine, and the
// three checks of every result — reopened by our engine, read by mdbtools,
// and the storage and index checks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access_file_fixture.h"
#include "jet3_database_builder.h"

namespace accessdb::testing {

class Jet3File {
 public:
  explicit Jet3File(uint16_t code_page = 1252, uint32_t database_key = 0, const std::string& password = "")
      : path_(dir_.file("access97.mdb")), password_(password) {
    BuildAccess97Database(path_, code_page, database_key, password);
  }
  const std::string& path() const { return path_; }

  std::unique_ptr<Database> openForWrite() {
    OpenOptions o;
    o.read_write = true;
    o.password = password_;
    return Database::open(path_, o);
  }
  std::unique_ptr<Database> openForRead() {
    OpenOptions o;
    o.password = password_;
    return Database::open(path_, o);
  }

  // Runs statements in one session; returns the first failure's message
  // ("" when all succeeded).
  std::string run(const std::vector<std::string>& statements) {
    auto db = openForWrite();
    return RunStatements(*db, statements);
  }
  std::string rename(const std::string& from, const std::string& to) {
    auto db = openForWrite();
    sql::Executor ex(*db);
    try {
      ex.rename(from, to);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Rows as our engine reads them, values in the tool's text form, '|'-joined.
  std::vector<std::string> rows(const std::string& table) { return EngineRows(*openForRead(), table); }

  std::vector<std::string> storageProblems() { return StorageProblems(*openForRead()); }

  // mdbtools takes the code page of Jet 3 text from the header, as we do.
  std::string mdb(const std::string& tool_and_args) { return Run(tool_and_args + " 2>&1"); }
  std::string mdbTables(const std::string& options = "-1") { return mdb("mdb-tables " + options + " " + Quote(path_)); }
  std::string mdbSchema(const std::string& table) { return mdb("mdb-schema -T " + Quote(table) + " " + Quote(path_)); }
  std::string mdbExport(const std::string& table) {
    return mdb("mdb-export -T '%Y-%m-%d %H:%M:%S' " + Quote(path_) + " " + Quote(table));
  }

 private:
  ScratchDir dir_;
  std::string path_;
  std::string password_;
};

}  // namespace accessdb::testing
