// ferrolink-access: the engine's command-line tool. Parses the options every
// command shares (--help, --password P) and hands the rest to the command.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/tool/command.h"

namespace accessdb::tool {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ferrolink-access: %s\n", message.c_str());
  return 1;
}

namespace {

void PrintUsage() {
  std::puts("usage: ferrolink-access [--password P] COMMAND FILE ...");
  std::puts("");
  std::puts("Reads (and, with the write commands, changes) a Microsoft Access database.");
  std::puts("");
  std::puts("commands:");
  for (const auto& c : Commands()) std::printf("  %-32s %s\n", c.usage, c.summary);
  std::puts("");
  std::puts("options:");
  std::puts("  --password P                     the database password of FILE");
  std::puts("  --help                           this text");
}

}  // namespace
}  // namespace accessdb::tool

int main(int argc, char** argv) {
  using namespace accessdb::tool;
  ToolOptions options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
      return 0;
    }
    if (a == "--password") {
      if (i + 1 >= argc) return Fail("--password needs a value");
      options.password = argv[++i];
      continue;
    }
    if (a.rfind("--password=", 0) == 0) {
      options.password = a.substr(11);
      continue;
    }
    rest.push_back(a);
  }
  if (rest.empty()) return Fail("no command given (see --help)");
  for (const auto& c : Commands()) {
    if (rest[0] != c.name) continue;
    try {
      return c.run(std::vector<std::string>(rest.begin() + 1, rest.end()), options);
    } catch (const accessdb::AccessError& e) {
      return Fail(e.what());
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  return Fail("unknown command '" + rest[0] + "' (see --help)");
}
