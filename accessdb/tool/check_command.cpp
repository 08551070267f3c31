// ferrolink-access check FILE: the whole structural check. Reads every table
// definition and every row of every local table (long values included), then
// verifies the storage (usage maps against pages, catalog against tables) and
// every index against its table, and every relationship against its
// indexes and rows. Exit 0 when the file is sound.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/index/index_check.h"
#include "accessdb/index/relationship_check.h"
#include "accessdb/tool/command.h"
#include "accessdb/write/storage_check.h"

namespace accessdb::tool {
namespace {

// Reads every row of every local table; returns the number of problems.
int CheckRows(Database& db) {
  int problems = 0;
  uint64_t tables = 0, rows = 0;
  for (const auto& e : db.catalog()) {
    if (!e.isTable()) continue;
    try {
      auto def = db.tableAtPage(e.tdefPage(), e.name);
      auto cur = db.scan(def, false);
      uint64_t n = 0;
      while (cur->next()) ++n;
      ++tables;
      rows += n;
    } catch (const std::exception& ex) {
      std::printf("table '%s': %s\n", e.name.c_str(), ex.what());
      ++problems;
    }
  }
  std::printf("rows: %llu tables, %llu rows read\n", (unsigned long long)tables, (unsigned long long)rows);
  return problems;
}

int CheckStoragePart(Database& db) {
  write::StorageCheckResult r = write::CheckStorage(db);
  for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
  for (const auto& n : r.notes) std::printf("note: %s\n", n.c_str());
  std::printf("storage: %zu tables, %zu pages checked\n", r.tables_checked, r.pages_checked);
  return static_cast<int>(r.problems.size());
}

int CheckIndexPart(Database& db) {
  IndexCheckResult r = CheckAllIndexes(db);
  for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
  for (const auto& n : r.notes) std::printf("note: %s\n", n.c_str());
  std::printf("indexes: %zu indexes, %zu entries checked\n", r.indexes_checked, r.entries_checked);
  return static_cast<int>(r.problems.size());
}

int CheckRelationshipPart(Database& db) {
  RelationshipCheckResult r = CheckRelationships(db);
  for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
  std::printf("relationships: %zu relationships checked\n", r.relationships_checked);
  return static_cast<int>(r.problems.size());
}

int RunCheck(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: check FILE");
  auto db = Database::open(args[0], {options.password});
  int problems = CheckRows(*db);
  // A file whose rows cannot be read gives no meaningful storage or index verdict.
  if (problems == 0) {
    problems += CheckStoragePart(*db);
    problems += CheckIndexPart(*db);
    problems += CheckRelationshipPart(*db);
  }
  std::printf("%d problem(s)\n", problems);
  return problems ? 1 : 0;
}

const CommandRegistration kCheck({"check", "check FILE",
                                  "verifies rows, storage and every index (exit 0 when sound)", RunCheck});

}  // namespace
}  // namespace accessdb::tool
