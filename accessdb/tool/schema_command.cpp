// ferrolink-access schema FILE TABLE: one line per column — name, Access
// type, size, ADO type code, and "DEFAULT <text>" for a column that has a
// default — tab-separated.
#include <cstdio>

#include "accessdb/database.h"
#include "accessdb/column_types.h"
#include "accessdb/table/column_properties.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {
namespace {

int RunSchema(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 2) return Fail("usage: schema FILE TABLE");
  auto db = Database::open(args[0], {options.password});
  auto table = db->table(args[1]);
  const std::vector<std::string> defaults = ReadColumnDefaults(*db, *table);
  for (size_t i = 0; i < table->columns.size(); ++i) {
    const ColumnDef& c = table->columns[i];
    std::printf("%s\t%s\t%u\t%d", c.name.c_str(), AccessTypeName(c).c_str(), ColumnSize(c, db->version()),
                int(AdoTypeOf(c)));
    if (!defaults[i].empty()) std::printf("\tDEFAULT %s", defaults[i].c_str());
    std::printf("\n");
  }
  return 0;
}

const CommandRegistration kSchema({"schema", "schema FILE TABLE",
                                   "lists the columns: name, type, size, ADO type code, default", RunSchema});

}  // namespace
}  // namespace accessdb::tool
