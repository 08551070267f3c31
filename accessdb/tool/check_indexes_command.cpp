// ferrolink-access check-indexes FILE: every index of every local table (the
// system catalog's included) against its table's rows and as a well-formed
// B-tree. Exit 0 when sound. The same check belongs to `check`.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/index/index_check.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

int RunCheckIndexes(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: check-indexes FILE");
  auto db = Database::open(args[0], {options.password});
  IndexCheckResult r = CheckAllIndexes(*db);
  for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
  for (const auto& n : r.notes) std::printf("note: %s\n", n.c_str());
  std::printf("%zu indexes, %zu entries checked; %zu problem(s)\n", r.indexes_checked, r.entries_checked,
              r.problems.size());
  return r.problems.empty() ? 0 : 1;
}

const CommandRegistration kCheckIndexes({"check-indexes", "check-indexes FILE",
                                         "verifies every index against its table (exit 0 when sound)",
                                         RunCheckIndexes});

}  // namespace
}  // namespace accessdb::tool
