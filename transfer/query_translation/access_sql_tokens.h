// The tokens of Access SQL (the Jet/ACE dialect a stored query is written
// in), as the query translator reads them.
//
// Transfer engine, query translation: the lowest layer, used only by the
// parser. Access SQL differs from T-SQL already at this level: "..." is a
// text literal, #...# a date, [..] and `..` names, & and \ operators.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ferrolink::accesssql {

enum class TokenKind {
  Word,       // a bare word: a keyword, function or name (Orders, SELECT, IIf)
  Name,       // [Order Details] or `Order Details`: always a name, brackets removed
  Text,       // "text" or 'text', quotes removed and doubled quotes undone
  Number,     // 12, 1.5, 1E3, &H1F (as written)
  Date,       // #1/31/2024 10:00#, the text between the # signs
  Symbol,     // ( ) , . ; ! * / \ ^ + - & = <> < > <= >=
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  size_t offset = 0;  // where it starts in the query text, for messages
};

// A query text that is not Access SQL (an unclosed quote, bracket or date).
class SyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text as tokens, ending with one End token.
std::vector<Token> Tokenize(const std::string& sql);

}  // namespace ferrolink::accesssql
