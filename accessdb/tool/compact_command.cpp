// ferrolink-access compact FILE: gives the free pages at the end of the file
// back to the file system. The file is replaced only by a complete copy that
// checked clean (accessdb/write/compactor.h).
#include <cstdio>

#include "accessdb/tool/command.h"
#include "accessdb/write/compactor.h"

namespace accessdb::tool {
namespace {

int RunCompact(const std::vector<std::string>& args, const ToolOptions& options) {
  if (args.size() != 1) return Fail("usage: compact FILE");
  write::CompactResult r = write::CompactFile(args[0], options.password);
  std::printf("compacted: %llu bytes before, %llu bytes after\n", (unsigned long long)r.size_before,
              (unsigned long long)r.size_after);
  return 0;
}

const CommandRegistration kCompact({"compact", "compact FILE",
                                    "cuts off free pages; replaces FILE only by a copy that checks clean",
                                    RunCompact});

}  // namespace
}  // namespace accessdb::tool
