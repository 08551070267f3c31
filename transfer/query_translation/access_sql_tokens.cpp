// Splits Access SQL into tokens (see access_sql_tokens.h).
#include "transfer/query_translation/access_sql_tokens.h"

#include <cctype>

namespace ferrolink::accesssql {
namespace {

bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// A trailing $ belongs to the word: Left$, Mid$, Format$ are the text-only
// forms of the functions.
bool IsWordPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The text between `open` and `close`, from `i` (just after the opening
// character); a doubled closing character stands for itself when `doubled`.
std::string Enclosed(const std::string& sql, size_t& i, char close, bool doubled, const char* what) {
  std::string out;
  for (;;) {
    if (i >= sql.size()) throw SyntaxError(std::string("Unclosed ") + what + " in the query text.");
    char c = sql[i++];
    if (c != close) {
      out += c;
      continue;
    }
    if (doubled && i < sql.size() && sql[i] == close) {
      out += close;
      ++i;
      continue;
    }
    return out;
  }
}

}  // namespace

std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const unsigned char c = sql[i];
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.offset = i;
    if (c == '[') {
      ++i;
      t.kind = TokenKind::Name;
      t.text = Enclosed(sql, i, ']', false, "bracket");
    } else if (c == '`') {
      ++i;
      t.kind = TokenKind::Name;
      t.text = Enclosed(sql, i, '`', false, "back quote");
    } else if (c == '"' || c == '\'') {
      ++i;
      t.kind = TokenKind::Text;
      t.text = Enclosed(sql, i, char(c), true, "quote");
    } else if (c == '#') {
      ++i;
      t.kind = TokenKind::Date;
      t.text = Enclosed(sql, i, '#', false, "date literal");
    } else if (std::isdigit(c) || (c == '.' && i + 1 < sql.size() && std::isdigit((unsigned char)sql[i + 1]))) {
      t.kind = TokenKind::Number;
      size_t j = i;
      while (j < sql.size() && (std::isdigit((unsigned char)sql[j]) || sql[j] == '.')) ++j;
      if (j < sql.size() && (sql[j] == 'e' || sql[j] == 'E')) {
        size_t k = j + 1;
        if (k < sql.size() && (sql[k] == '+' || sql[k] == '-')) ++k;
        if (k < sql.size() && std::isdigit((unsigned char)sql[k])) {
          j = k;
          while (j < sql.size() && std::isdigit((unsigned char)sql[j])) ++j;
        }
      }
      t.text = sql.substr(i, j - i);
      i = j;
    } else if (c == '&' && i + 1 < sql.size() && (sql[i + 1] == 'H' || sql[i + 1] == 'h') && i + 2 < sql.size() &&
               std::isxdigit((unsigned char)sql[i + 2])) {
      t.kind = TokenKind::Number;
      size_t j = i + 2;
      while (j < sql.size() && std::isxdigit((unsigned char)sql[j])) ++j;
      t.text = sql.substr(i, j - i);
      i = j;
    } else if (IsWordStart(c)) {
      t.kind = TokenKind::Word;
      size_t j = i;
      while (j < sql.size() && IsWordPart((unsigned char)sql[j])) ++j;
      t.text = sql.substr(i, j - i);
      i = j;
    } else {
      t.kind = TokenKind::Symbol;
      const std::string two = sql.substr(i, 2);
      if (two == "<>" || two == "<=" || two == ">=" || two == "!=") {
        t.text = two == "!=" ? "<>" : two;
        i += 2;
      } else {
        static const std::string kSingle = "(),.;!*/\\^+-&=<>";
        if (kSingle.find(char(c)) == std::string::npos)
          throw SyntaxError(std::string("Unexpected character '") + char(c) + "' in the query text.");
        t.text = std::string(1, char(c));
        ++i;
      }
    }
    tokens.push_back(std::move(t));
  }
  tokens.push_back(Token{TokenKind::End, "", sql.size()});
  return tokens;
}

}  // namespace ferrolink::accesssql
