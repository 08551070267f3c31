// A recursive-descent parser of Access's select syntax (see
// access_sql_parser.h). Operator precedence is Access's own, from the
// tightest: ^, unary -, * /, \, Mod, + -, &, comparisons (= <> < > <= >=
// Like Is Between In), Not, And, Or, Xor, Eqv, Imp.
#include "transfer/query_translation/access_sql_parser.h"

#include <cctype>
#include <initializer_list>

namespace ferrolink::accesssql {

bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return i == a.size() && !b[i];
}

namespace {

// Words that end a select item, a table source or an expression, and so
// never serve as an alias written without AS.
const char* const kClauseWords[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INNER", "LEFT",
                                    "RIGHT", "FULL", "JOIN", "ON", "AS", "IN", "WITH", "INTO", "SELECT",
                                    "OUTER", "BY", "AND", "OR", "NOT", "LIKE", "BETWEEN", "IS", "XOR",
                                    "EQV", "IMP", "MOD", "ASC", "DESC", "PIVOT"};

class Parser {
 public:
  explicit Parser(const std::string& sql) : tokens_(Tokenize(sql)) {}

  std::shared_ptr<Select> statement() {
    const Token& first = peek();
    if (first.kind == TokenKind::Word) {
      for (const char* action : {"INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP"})
        if (SameWord(first.text, action)) throw Untranslatable(std::string("an action query (") + action + ")");
      if (SameWord(first.text, "PARAMETERS")) throw Untranslatable("PARAMETERS");
      if (SameWord(first.text, "TRANSFORM")) throw Untranslatable("TRANSFORM (a crosstab query)");
    }
    auto query = selectWithUnions();
    if (isWord("WITH")) {
      next();
      expectWord("OWNERACCESS");
      expectWord("OPTION");
    }
    while (isSymbol(";")) next();
    if (peek().kind != TokenKind::End) fail("Unexpected text after the end of the query");
    return query;
  }

 private:
  // ---- tokens ----
  const Token& peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return tokens_[i < tokens_.size() ? i : tokens_.size() - 1];
  }
  const Token& next() {
    const Token& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool isWord(const char* word, size_t ahead = 0) const {
    return peek(ahead).kind == TokenKind::Word && SameWord(peek(ahead).text, word);
  }
  bool isSymbol(const char* symbol, size_t ahead = 0) const {
    return peek(ahead).kind == TokenKind::Symbol && peek(ahead).text == symbol;
  }
  bool acceptWord(const char* word) {
    if (!isWord(word)) return false;
    next();
    return true;
  }
  bool acceptSymbol(const char* symbol) {
    if (!isSymbol(symbol)) return false;
    next();
    return true;
  }
  void expectWord(const char* word) {
    if (!acceptWord(word)) fail(std::string("Expected ") + word);
  }
  void expectSymbol(const char* symbol) {
    if (!acceptSymbol(symbol)) fail(std::string("Expected '") + symbol + "'");
  }
  [[noreturn]] void fail(const std::string& what) const {
    const Token& t = peek();
    throw SyntaxError(what + (t.kind == TokenKind::End ? " at the end of the query text."
                                                         : " at '" + t.text + "' (character " +
                                                               std::to_string(t.offset + 1) + ")."));
  }
  bool isClauseWord(size_t ahead = 0) const {
    if (peek(ahead).kind != TokenKind::Word) return false;
    for (const char* w : kClauseWords)
      if (SameWord(peek(ahead).text, w)) return true;
    return false;
  }

  // ---- statements ----
  std::shared_ptr<Select> selectWithUnions() {
    auto first = selectCore();
    while (isWord("UNION")) {
      next();
      const bool all = acceptWord("ALL");
      first->union_all.push_back(all);
      if (isWord("SELECT")) {
        first->unions.push_back(selectCore());
      } else if (isSymbol("(") && isWord("SELECT", 1)) {
        next();
        first->unions.push_back(selectCore());
        expectSymbol(")");
      } else {
        // UNION with TABLE name: Access's shorthand for SELECT * FROM name.
        if (acceptWord("TABLE")) {
          auto part = std::make_shared<Select>();
          auto star = std::make_unique<Expr>();
          star->kind = Expr::Kind::Name;
          star->star = true;
          part->items.push_back({std::move(star), {}});
          TableSource source;
          source.name = nameParts();
          part->from.push_back(std::move(source));
          first->unions.push_back(part);
        } else {
          fail("Expected SELECT after UNION");
        }
      }
    }
    if (isWord("ORDER")) {
      next();
      expectWord("BY");
      do {
        OrderItem item;
        item.expr = expression();
        if (acceptWord("DESC")) item.descending = true;
        else acceptWord("ASC");
        first->order_by.push_back(std::move(item));
      } while (acceptSymbol(","));
    }
    return first;
  }

  std::shared_ptr<Select> selectCore() {
    expectWord("SELECT");
    auto s = std::make_shared<Select>();
    for (;;) {
      if (acceptWord("DISTINCT")) s->distinct = true;
      else if (acceptWord("DISTINCTROW")) s->distinctrow = true;
      else if (acceptWord("ALL")) {}
      else if (isWord("TOP") && peek(1).kind == TokenKind::Number) {
        next();
        s->top = next().text;
        if (acceptWord("PERCENT")) s->top_percent = true;
      } else break;
    }
    do {
      SelectItem item;
      item.expr = expression();
      if (acceptWord("AS")) item.alias = aliasName();
      else if ((peek().kind == TokenKind::Word && !isClauseWord()) || peek().kind == TokenKind::Name)
        item.alias = aliasName();
      s->items.push_back(std::move(item));
    } while (acceptSymbol(","));
    if (isWord("INTO")) throw Untranslatable("SELECT ... INTO (a make-table query)");
    if (acceptWord("FROM")) {
      do s->from.push_back(joinedSource());
      while (acceptSymbol(","));
    }
    if (acceptWord("WHERE")) s->where = expression();
    if (isWord("GROUP")) {
      next();
      expectWord("BY");
      do s->group_by.push_back(expression());
      while (acceptSymbol(","));
    }
    if (acceptWord("HAVING")) s->having = expression();
    if (isWord("PIVOT")) throw Untranslatable("PIVOT");
    return s;
  }

  std::string aliasName() {
    const Token& t = next();
    if (t.kind != TokenKind::Word && t.kind != TokenKind::Name && t.kind != TokenKind::Text)
      fail("Expected an alias");
    return t.text;
  }

  // ---- FROM ----
  TableSource joinedSource() {
    TableSource left = primarySource();
    for (;;) {
      std::string join;
      if (isWord("INNER") && isWord("JOIN", 1)) join = "INNER";
      else if (isWord("LEFT")) join = "LEFT";
      else if (isWord("RIGHT")) join = "RIGHT";
      else if (isWord("JOIN")) join = "INNER";
      else break;
      if (!isWord("JOIN")) next();
      acceptWord("OUTER");
      expectWord("JOIN");
      TableSource joined;
      joined.kind = TableSource::Kind::Join;
      joined.join = join;
      joined.left = std::make_unique<TableSource>(std::move(left));
      joined.right = std::make_unique<TableSource>(primarySource());
      expectWord("ON");
      joined.on = expression();
      left = std::move(joined);
    }
    return left;
  }

  TableSource primarySource() {
    TableSource source;
    if (isSymbol("(")) {
      next();
      if (isWord("SELECT")) {
        source.kind = TableSource::Kind::Subquery;
        source.query = selectWithUnions();
        expectSymbol(")");
      } else {
        source = joinedSource();
        expectSymbol(")");
        return source;
      }
    } else if (peek().kind == TokenKind::Name && isSymbol(".", 1) && LooksLikeSelect(peek().text)) {
      // Access's own form of a subquery in FROM: [SELECT ...]. AS alias
      source.kind = TableSource::Kind::Subquery;
      source.query = Parser(next().text).selectWithUnionsToEnd();
      next();  // the dot
    } else {
      source.name = nameParts();
      if (isWord("IN") && peek(1).kind == TokenKind::Text) throw Untranslatable("a table in another database (IN '...')");
    }
    if (acceptWord("AS")) source.alias = aliasName();
    else if ((peek().kind == TokenKind::Word && !isClauseWord()) || peek().kind == TokenKind::Name)
      source.alias = aliasName();
    return source;
  }

  std::shared_ptr<Select> selectWithUnionsToEnd() {
    auto s = selectWithUnions();
    while (isSymbol(";")) next();
    if (peek().kind != TokenKind::End) fail("Unexpected text after the subquery");
    return s;
  }

  static bool LooksLikeSelect(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
    return text.size() >= i + 7 && SameWord(text.substr(i, 6), "SELECT") && std::isspace((unsigned char)text[i + 6]);
  }

  std::vector<std::string> nameParts() {
    std::vector<std::string> parts;
    for (;;) {
      const Token& t = next();
      if (t.kind != TokenKind::Word && t.kind != TokenKind::Name) fail("Expected a name");
      parts.push_back(t.text);
      if (!isSymbol(".") || (peek(1).kind != TokenKind::Word && peek(1).kind != TokenKind::Name)) break;
      next();
    }
    return parts;
  }

  // ---- expressions ----
  ExprPtr expression() { return binaryLevel(0); }

  static ExprPtr Make(Expr::Kind kind) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    return e;
  }
  static ExprPtr Binary(std::string op, ExprPtr a, ExprPtr b) {
    auto e = Make(Expr::Kind::Binary);
    e->op = std::move(op);
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // Levels of the word operators, loosest first: Imp, Eqv, Xor, Or, And.
  ExprPtr binaryLevel(int level) {
    static const char* const kWords[] = {"IMP", "EQV", "XOR", "OR", "AND"};
    if (level == 5) return notLevel();
    auto left = binaryLevel(level + 1);
    while (isWord(kWords[level])) {
      next();
      left = Binary(kWords[level], std::move(left), binaryLevel(level + 1));
    }
    return left;
  }

  ExprPtr notLevel() {
    if (acceptWord("NOT")) {
      auto e = Make(Expr::Kind::Unary);
      e->op = "NOT";
      e->args.push_back(notLevel());
      return e;
    }
    return comparison();
  }

  ExprPtr comparison() {
    auto left = concatenation();
    for (;;) {
      if (peek().kind == TokenKind::Symbol) {
        const std::string& s = peek().text;
        if (s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=") {
          std::string op = next().text;
          left = Binary(op, std::move(left), concatenation());
          continue;
        }
        break;
      }
      const bool negated = isWord("NOT") && (isWord("LIKE", 1) || isWord("BETWEEN", 1) || isWord("IN", 1));
      if (negated) next();
      if (acceptWord("LIKE") || acceptWord("ALIKE")) {
        left = Binary("LIKE", std::move(left), concatenation());
        if (negated) left = Negate(std::move(left));
      } else if (acceptWord("BETWEEN")) {
        auto e = Make(Expr::Kind::Between);
        e->negated = negated;
        e->args.push_back(std::move(left));
        e->args.push_back(concatenation());
        expectWord("AND");
        e->args.push_back(concatenation());
        left = std::move(e);
      } else if (acceptWord("IN")) {
        expectSymbol("(");
        if (isWord("SELECT")) {
          auto e = Make(Expr::Kind::InSelect);
          e->negated = negated;
          e->args.push_back(std::move(left));
          e->query = selectWithUnions();
          left = std::move(e);
        } else {
          auto e = Make(Expr::Kind::InList);
          e->negated = negated;
          e->args.push_back(std::move(left));
          do e->args.push_back(expression());
          while (acceptSymbol(","));
          left = std::move(e);
        }
        expectSymbol(")");
      } else if (acceptWord("IS")) {
        auto e = Make(Expr::Kind::IsNull);
        e->negated = acceptWord("NOT");
        expectWord("NULL");
        e->args.push_back(std::move(left));
        left = std::move(e);
      } else {
        break;
      }
    }
    return left;
  }

  static ExprPtr Negate(ExprPtr e) {
    auto n = Make(Expr::Kind::Unary);
    n->op = "NOT";
    n->args.push_back(std::move(e));
    return n;
  }

  ExprPtr concatenation() {
    auto left = additive();
    while (isSymbol("&")) {
      next();
      left = Binary("&", std::move(left), additive());
    }
    return left;
  }
  ExprPtr additive() {
    auto left = modulo();
    while (isSymbol("+") || isSymbol("-")) {
      std::string op = next().text;
      left = Binary(op, std::move(left), modulo());
    }
    return left;
  }
  ExprPtr modulo() {
    auto left = integerDivision();
    while (acceptWord("MOD")) left = Binary("MOD", std::move(left), integerDivision());
    return left;
  }
  ExprPtr integerDivision() {
    auto left = multiplicative();
    while (acceptSymbol("\\")) left = Binary("\\", std::move(left), multiplicative());
    return left;
  }
  ExprPtr multiplicative() {
    auto left = unary();
    while (isSymbol("*") || isSymbol("/")) {
      std::string op = next().text;
      left = Binary(op, std::move(left), unary());
    }
    return left;
  }
  ExprPtr unary() {
    if (isSymbol("-") || isSymbol("+")) {
      auto e = Make(Expr::Kind::Unary);
      e->op = next().text;
      e->args.push_back(unary());
      return e;
    }
    return power();
  }
  ExprPtr power() {
    auto left = primary();
    while (acceptSymbol("^")) {
      ExprPtr right;
      if (isSymbol("-") || isSymbol("+")) {
        right = Make(Expr::Kind::Unary);
        right->op = next().text;
        right->args.push_back(primary());
      } else {
        right = primary();
      }
      left = Binary("^", std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr primary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Number: {
        auto e = Make(Expr::Kind::Number);
        e->text = NumberText(next().text);
        return e;
      }
      case TokenKind::Text: {
        auto e = Make(Expr::Kind::Text);
        e->text = next().text;
        return e;
      }
      case TokenKind::Date: {
        auto e = Make(Expr::Kind::Date);
        e->text = next().text;
        return e;
      }
      case TokenKind::Symbol:
        if (t.text == "(") {
          next();
          if (isWord("SELECT")) {
            auto e = Make(Expr::Kind::Subquery);
            e->query = selectWithUnions();
            expectSymbol(")");
            return e;
          }
          auto inner = expression();
          expectSymbol(")");
          return inner;
        }
        if (t.text == "*") {
          next();
          auto e = Make(Expr::Kind::Name);
          e->star = true;
          return e;
        }
        fail("Unexpected symbol");
      case TokenKind::Word:
        return wordPrimary();
      case TokenKind::Name:
        return nameChain();
      case TokenKind::End:
        fail("The query text ends too early");
    }
    fail("Unexpected text");
  }

  ExprPtr wordPrimary() {
    const bool call = isSymbol("(", 1);
    const bool qualified = isSymbol(".", 1) || isSymbol("!", 1);
    if (!call && !qualified) {
      for (const char* w : {"TRUE", "YES", "ON"})
        if (isWord(w)) {
          next();
          auto e = Make(Expr::Kind::Boolean);
          e->number = 1;
          return e;
        }
      for (const char* w : {"FALSE", "NO", "OFF"})
        if (isWord(w)) {
          next();
          auto e = Make(Expr::Kind::Boolean);
          e->number = 0;
          return e;
        }
      if (acceptWord("NULL")) return Make(Expr::Kind::Null);
    }
    if (isWord("EXISTS") && call) {
      next();
      next();
      auto e = Make(Expr::Kind::Exists);
      e->query = selectWithUnions();
      expectSymbol(")");
      return e;
    }
    if (call) {
      auto e = Make(Expr::Kind::Call);
      e->name = next().text;
      next();  // (
      if (isSymbol("*")) {
        next();
        e->star = true;
      } else if (!isSymbol(")")) {
        if (acceptWord("DISTINCT")) e->negated = false, e->text = "DISTINCT";
        do e->args.push_back(expression());
        while (acceptSymbol(","));
      }
      expectSymbol(")");
      return e;
    }
    if (isClauseWord()) fail("Expected a value");
    return nameChain();
  }

  ExprPtr nameChain() {
    auto e = Make(Expr::Kind::Name);
    e->parts.push_back(next().text);
    while (isSymbol(".") || isSymbol("!")) {
      const bool bang = peek().text == "!";
      if (bang && e->parts.size() == 1 && (SameWord(e->parts[0], "Forms") || SameWord(e->parts[0], "Reports")))
        throw Untranslatable("a reference to a form or report ([" + e->parts[0] + "]!...)");
      next();
      if (isSymbol("*")) {
        next();
        e->star = true;
        break;
      }
      const Token& part = next();
      if (part.kind != TokenKind::Word && part.kind != TokenKind::Name) fail("Expected a name");
      e->parts.push_back(part.text);
    }
    return e;
  }

  // &H1F -> 31; everything else as written.
  static std::string NumberText(const std::string& text) {
    if (text.size() > 2 && text[0] == '&') return std::to_string(std::stoll(text.substr(2), nullptr, 16));
    return text;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

std::shared_ptr<Select> ParseSelectQuery(const std::string& sql) { return Parser(sql).statement(); }

}  // namespace ferrolink::accesssql
