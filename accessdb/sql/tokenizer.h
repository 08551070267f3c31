// Layer: the SQL the program sends (top of the engine). Splits statement
// text into tokens for the parser. Knows nothing of tables or pages.
//
// Access's lexical rules as far as the program uses them: names in square
// brackets or backquotes (taken literally, no escapes), text literals in
// single or double quotes with the quote doubled inside, #date# literals,
// numbers, words (keywords and bare names) and punctuation.
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace accessdb::sql {

enum class TokenKind { Word, QuotedName, String, Number, Date, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;      // word as written, name or literal without its quotes
  size_t position = 0;   // byte offset in the statement
  // True when a Word equals `keyword` regardless of case.
  bool is(const char* keyword) const;
  bool isSymbol(char c) const { return kind == TokenKind::Symbol && text.size() == 1 && text[0] == c; }
};

// Throws AccessError with `syntax_message` for an unterminated literal or name.
std::vector<Token> Tokenize(const std::string& statement, const std::string& syntax_message);

}  // namespace accessdb::sql
