// Layer: SQL. The tokenizer (see tokenizer.h).
#include "accessdb/sql/tokenizer.h"

#include <cctype>
#include <strings.h>

#include "accessdb/error.h"

namespace accessdb::sql {

bool Token::is(const char* keyword) const {
  return kind == TokenKind::Word && ::strcasecmp(text.c_str(), keyword) == 0;
}

namespace {

bool IsWordChar(unsigned char c) {
  // Bytes >= 0x80 belong to UTF-8 letters: bare names may be non-Latin.
  return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& s, const std::string& syntax_message) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  auto fail = [&]() { throw AccessError(syntax_message, -3500); };
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.position = i;
    if (c == '[' || c == '`') {
      char close = c == '[' ? ']' : '`';
      size_t end = s.find(close, i + 1);
      if (end == std::string::npos) fail();
      t.kind = TokenKind::QuotedName;
      t.text = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      t.kind = TokenKind::String;
      ++i;
      for (;;) {
        if (i >= n) fail();
        if (s[i] == char(c)) {
          if (i + 1 < n && s[i + 1] == char(c)) {
            t.text.push_back(char(c));
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(s[i++]);
      }
    } else if (c == '#') {
      size_t end = s.find('#', i + 1);
      if (end == std::string::npos) fail();
      t.kind = TokenKind::Date;
      t.text = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      t.kind = TokenKind::Number;
      size_t start = i;
      while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      t.text = s.substr(start, i - start);
    } else if (IsWordChar(c)) {
      t.kind = TokenKind::Word;
      size_t start = i;
      while (i < n && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
      t.text = s.substr(start, i - start);
    } else {
      t.kind = TokenKind::Symbol;
      t.text = std::string(1, char(c));
      ++i;
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.position = n;
  out.push_back(end);
  return out;
}

}  // namespace accessdb::sql
