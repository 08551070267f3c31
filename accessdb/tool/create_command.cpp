// ferrolink-access create FILE: makes a new, empty Access 2000-2003
// database (.mdb) at FILE, which must not exist yet. Tables and rows go in
// afterwards with the sql command.
#include <string>
#include <vector>

#include "accessdb/tool/command.h"
#include "accessdb/write/database_creator.h"

namespace accessdb::tool {
namespace {

int RunCreate(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: create FILE");
  if (!options.password.empty()) return Fail("create makes a database without a password");
  write::CreateJet4Database(args[0]);
  return 0;
}

const CommandRegistration kRegistration(
    {"create", "create FILE", "makes a new, empty Access 2000-2003 database (.mdb)", RunCreate});

}  // namespace
}  // namespace accessdb::tool
