// ferrolink-access: the command registry. Each command lives in its own
// file and registers itself with a static CommandRegistration, so adding a
// command means adding one file to tool/CMakeLists.txt.
//
// Layer: tool (uses the engine's public API only).
#pragma once

#include <string>
#include <vector>

namespace accessdb::tool {

struct ToolOptions {
  std::string password;   // --password P
};

// A command gets its arguments after the command word (FILE ...). It prints
// its result on stdout and errors on stderr, and returns the exit code.
using CommandFn = int (*)(const std::vector<std::string>& args, const ToolOptions& options);

struct Command {
  const char* name;
  const char* usage;    // one line, e.g. "tables FILE [--all]"
  const char* summary;  // what it prints
  CommandFn run;
};

std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(const Command& c) { Commands().push_back(c); }
};

// Prints "ferrolink-access: <message>" on stderr; returns the error exit code.
int Fail(const std::string& message);

}  // namespace accessdb::tool
