// Layer: SQL. Splits a script into statements at ";" outside text literals
// ('...', "..."), bracketed or backquoted names and #date# literals, and
// remembers where each statement starts so that an error can name its
// place.
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace accessdb::sql {

struct ScriptStatement {
  std::string text;    // without the separating ";", blanks trimmed
  size_t number = 0;   // 1-based among the non-empty statements
  size_t line = 1;     // where the statement's first character is
  size_t column = 1;
};

std::vector<ScriptStatement> SplitScript(const std::string& script);

}  // namespace accessdb::sql
