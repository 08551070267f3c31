// ferrolink-access tables FILE [--all]: the catalog, one "TYPE<TAB>NAME"
// line per entry in the provider's order; system tables only with --all.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/catalog.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

int RunTables(const std::vector<std::string>& args, const ToolOptions& options) {
  std::string file;
  bool all = false;
  for (const auto& a : args) {
    if (a == "--all") all = true;
    else if (file.empty()) file = a;
    else return Fail("tables: unexpected argument '" + a + "'");
  }
  if (file.empty()) return Fail("tables: FILE missing");
  auto db = Database::open(file, {options.password});
  for (const auto& row : SchemaTables(*db)) {
    if (!all && (row.type == "SYSTEM TABLE" || row.type == "ACCESS TABLE")) continue;
    std::printf("%s\t%s\n", row.type.c_str(), row.name.c_str());
  }
  return 0;
}

const CommandRegistration kTables({"tables", "tables FILE [--all]",
                                   "lists tables, links and views (--all: system tables too)", RunTables});

}  // namespace
}  // namespace accessdb::tool
