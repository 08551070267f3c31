// Layer: SQL. Script splitting (see script.h).
#include "accessdb/sql/script.h"

#include <cctype>

namespace accessdb::sql {

std::vector<ScriptStatement> SplitScript(const std::string& s) {
  std::vector<ScriptStatement> out;
  size_t line = 1, column = 1;
  size_t start = 0, start_line = 1, start_column = 1;
  char closing = 0;  // inside a literal or name: the character that ends it
  auto emit = [&](size_t end) {
    size_t b = start, e = end;
    size_t l = start_line, c = start_column;
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
      if (s[b] == '\n') {
        ++l;
        c = 1;
      } else {
        ++c;
      }
      ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    if (b < e) out.push_back({s.substr(b, e - b), out.size() + 1, l, c});
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (closing) {
      if (ch == closing) closing = 0;  // a doubled quote closes and reopens: same result
    } else if (ch == '\'' || ch == '"' || ch == '`' || ch == '#') {
      closing = ch;
    } else if (ch == '[') {
      closing = ']';
    } else if (ch == ';') {
      emit(i);
      start = i + 1;
      start_line = line;
      start_column = column + 1;
    }
    if (ch == '\n') {
      ++line;
      column = 1;
      if (start == i + 1) {
        start_line = line;
        start_column = 1;
      }
    } else {
      ++column;
    }
  }
  emit(s.size());
  return out;
}

}  // namespace accessdb::sql
