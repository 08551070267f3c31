// ferrolink-access check-storage FILE: what the write half keeps true —
// usage maps against the pages they claim, the catalog against the tables,
// the global page map against pages in use. Exit 0 when sound.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/tool/command.h"
#include "accessdb/write/storage_check.h"

namespace accessdb::tool {
namespace {

int RunCheckStorage(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: check-storage FILE");
  auto db = Database::open(args[0], {options.password});
  auto r = write::CheckStorage(*db);
  for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
  for (const auto& n : r.notes) std::printf("note: %s\n", n.c_str());
  std::printf("%zu tables, %zu pages checked; %zu problem(s)\n", r.tables_checked, r.pages_checked,
              r.problems.size());
  return r.problems.empty() ? 0 : 1;
}

const CommandRegistration kCheckStorage({"check-storage", "check-storage FILE",
                                         "verifies usage maps, pages and catalog (exit 0 when sound)",
                                         RunCheckStorage});

}  // namespace
}  // namespace accessdb::tool
