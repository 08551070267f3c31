// ferrolink-access check FILE: reads every table definition and every row
// of every local table (long values included) and reports what does not
// hold together. Exit 0 when the file is sound.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

int RunCheck(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: check FILE");
  auto db = Database::open(args[0], {options.password});
  int problems = 0;
  uint64_t tables = 0, rows = 0;
  for (const auto& e : db->catalog()) {
    if (!e.isTable()) continue;
    try {
      auto def = db->tableAtPage(e.tdefPage(), e.name);
      auto cur = db->scan(def, false);
      uint64_t n = 0;
      while (cur->next()) ++n;
      ++tables;
      rows += n;
    } catch (const std::exception& ex) {
      std::printf("table '%s': %s\n", e.name.c_str(), ex.what());
      ++problems;
    }
  }
  std::printf("%llu tables, %llu rows read; %d problem(s)\n", (unsigned long long)tables,
              (unsigned long long)rows, problems);
  return problems ? 1 : 0;
}

const CommandRegistration kCheck({"check", "check FILE", "verifies the file's structure (exit 0 when sound)", RunCheck});

}  // namespace
}  // namespace accessdb::tool
