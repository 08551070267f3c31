// Layer: SQL. A recursive-descent parser for the statements the program sends
// to an Access file (see parser.h). Each statement kind reports its own
// Access syntax message, as Access does.
#include "accessdb/sql/parser.h"

#include <cctype>
#include <cstdlib>

#include "accessdb/error.h"
#include "accessdb/sql/tokenizer.h"

namespace accessdb::sql {
namespace {

constexpr const char* kInvalidStatement =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";
constexpr const char* kCreateSyntax = "Syntax error in CREATE TABLE statement.";
constexpr const char* kFieldSyntax = "Syntax error in field definition.";
constexpr const char* kDropSyntax = "Syntax error in DROP TABLE or DROP INDEX.";
constexpr const char* kInsertSyntax = "Syntax error in INSERT INTO statement.";
constexpr const char* kFromSyntax = "Syntax error in FROM clause.";
constexpr const char* kSelectSyntax = "Syntax error in query expression.";
constexpr const char* kTrailing = "Characters found after end of SQL statement.";
constexpr const char* kIndexSyntax = "Syntax error in CREATE INDEX statement.";
constexpr const char* kAlterSyntax = "Syntax error in ALTER TABLE statement.";
constexpr const char* kConstraintSyntax = "Syntax error in CONSTRAINT clause.";
constexpr const char* kViewSyntax = "Syntax error in CREATE VIEW statement.";

// Jet error numbers (as negative native codes) of the messages above.
long NumberOf(const char* message) {
  if (message == kInvalidStatement) return -3129;
  if (message == kCreateSyntax) return -3290;
  if (message == kFieldSyntax) return -3292;
  if (message == kDropSyntax) return -3295;
  if (message == kInsertSyntax) return -3134;
  if (message == kFromSyntax) return -3131;
  if (message == kTrailing) return -3142;
  if (message == kIndexSyntax) return -3291;
  if (message == kAlterSyntax) return -3293;
  if (message == kConstraintSyntax) return -3289;
  if (message == kViewSyntax) return -3290;
  return -3075;
}

// Words that end a column's type and start its constraints.
bool IsConstraintWord(const Token& t) {
  return t.is("NOT") || t.is("NULL") || t.is("PRIMARY") || t.is("UNIQUE") || t.is("WITH") ||
         t.is("CONSTRAINT") || t.is("DEFAULT") || t.is("REFERENCES");
}

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  Statement parse() {
    tokens_ = Tokenize(text_, kInvalidStatement);
    const Token& first = peek();
    if (first.is("CREATE")) return parseCreate();
    if (first.is("DROP")) return parseDrop();
    if (first.is("INSERT")) return parseInsert();
    if (first.is("SELECT")) return parseSelect();
    if (first.is("ALTER")) return parseAlter();
    fail(kInvalidStatement);
  }

 private:
  [[noreturn]] void fail(const char* message) { throw AccessError(message, NumberOf(message)); }

  const Token& peek(size_t ahead = 0) const {
    size_t i = std::min(at_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  const Token& take() {
    const Token& t = tokens_[at_];
    if (at_ + 1 < tokens_.size()) ++at_;
    return t;
  }
  void expectWord(const char* word, const char* message) {
    if (!peek().is(word)) fail(message);
    take();
  }
  void expectSymbol(char c, const char* message) {
    if (!peek().isSymbol(c)) fail(message);
    take();
  }
  bool acceptSymbol(char c) {
    if (!peek().isSymbol(c)) return false;
    take();
    return true;
  }

  std::string name(const char* message) {
    const Token& t = peek();
    if (t.kind != TokenKind::QuotedName && t.kind != TokenKind::Word) fail(message);
    take();
    return t.text;
  }

  // An optional ";" and nothing after it.
  void finish(const char* message) {
    if (acceptSymbol(';')) {
      if (peek().kind != TokenKind::End) fail(kTrailing);
      return;
    }
    if (peek().kind != TokenKind::End) fail(message);
  }

  int64_t integer(const char* message) {
    const Token& t = peek();
    if (t.kind != TokenKind::Number || t.text.find_first_not_of("0123456789") != std::string::npos ||
        t.text.size() > 9)
      fail(message);
    take();
    return std::strtoll(t.text.c_str(), nullptr, 10);
  }

  Statement parseCreate() {
    take();
    if (peek().is("INDEX") || peek().is("UNIQUE")) return parseCreateIndex();
    if (peek().is("VIEW")) return parseCreateView();
    expectWord("TABLE", kCreateSyntax);
    CreateTable create;
    create.table = name(kCreateSyntax);
    expectSymbol('(', kCreateSyntax);
    do {
      if (!parseTableConstraint(create)) create.columns.push_back(parseColumn());
    } while (acceptSymbol(','));
    expectSymbol(')', kCreateSyntax);
    finish(kCreateSyntax);
    return create;
  }

  ColumnSpec parseColumn() {
    ColumnSpec col;
    const Token& n = peek();
    if (n.kind == TokenKind::Word && n.is("CONSTRAINT")) fail(kCreateSyntax);
    if (n.kind != TokenKind::QuotedName && n.kind != TokenKind::Word) fail(kFieldSyntax);
    col.name = take().text;
    while (peek().kind == TokenKind::Word && !IsConstraintWord(peek())) {
      if (!col.type_word.empty()) col.type_word += ' ';
      for (char c : take().text) col.type_word += char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (col.type_word.empty()) fail(kFieldSyntax);
    if (acceptSymbol('(')) {
      col.arguments.push_back(integer(kFieldSyntax));
      while (acceptSymbol(',')) col.arguments.push_back(integer(kFieldSyntax));
      expectSymbol(')', kFieldSyntax);
    }
    for (;;) {
      const Token& t = peek();
      if (t.is("NOT")) {
        take();
        expectWord("NULL", kFieldSyntax);
        col.not_null = true;
      } else if (t.is("NULL")) {
        take();
      } else if (t.is("PRIMARY")) {
        take();
        expectWord("KEY", kFieldSyntax);
        col.primary_key = true;
      } else if (t.is("UNIQUE")) {
        take();
        col.unique = true;
      } else if (t.is("DEFAULT")) {
        take();
        const size_t from = peek().position;
        if ((peek().is("NOW") || peek().is("DATE") || peek().is("TIME")) && peek(1).isSymbol('(') &&
            peek(2).isSymbol(')')) {
          take();  // a clock function: the executor evaluates it for each new row
          take();
          take();
        } else {
          col.default_value = literal(kFieldSyntax);
        }
        col.default_text = text_.substr(from, peek().position - from);
        while (!col.default_text.empty() && std::isspace(static_cast<unsigned char>(col.default_text.back())))
          col.default_text.pop_back();
      } else if (t.is("WITH")) {
        take();
        if (!peek().is("COMPRESSION") && !peek().is("COMP")) fail(kFieldSyntax);
        take();
        col.compressed = true;
      } else if (t.is("CONSTRAINT")) {
        take();
        const std::string constraint = name(kFieldSyntax);
        if (peek().is("PRIMARY")) {
          take();
          expectWord("KEY", kFieldSyntax);
          col.primary_key = true;
          col.constraint_name = constraint;
        } else if (peek().is("UNIQUE")) {
          take();
          col.unique = true;
          col.constraint_name = constraint;
        } else if (peek().is("NOT")) {
          take();
          expectWord("NULL", kFieldSyntax);
          col.not_null = true;
        } else if (peek().is("REFERENCES")) {
          col.references.push_back(columnReference(constraint, col.name));
        } else {
          fail(kFieldSyntax);
        }
      } else if (t.is("REFERENCES")) {
        col.references.push_back(columnReference("", col.name));
      } else {
        break;
      }
    }
    if (!peek().isSymbol(',') && !peek().isSymbol(')') && peek().kind != TokenKind::End) fail(kFieldSyntax);
    return col;
  }

  // CREATE VIEW name [(column, ...)] AS <select>: the select is checked and
  // split by the executor (sql/view_definition.h).
  Statement parseCreateView() {
    take();
    CreateView view;
    view.name = name(kViewSyntax);
    if (acceptSymbol('(')) {
      do {
        view.columns.push_back(name(kViewSyntax));
      } while (acceptSymbol(','));
      expectSymbol(')', kViewSyntax);
    }
    expectWord("AS", kViewSyntax);
    if (peek().kind == TokenKind::End) fail(kViewSyntax);
    view.select = text_.substr(peek().position);
    return view;
  }

  Statement parseDrop() {
    take();
    if (peek().is("INDEX")) {
      take();
      DropIndex drop;
      drop.name = name(kDropSyntax);
      expectWord("ON", kDropSyntax);
      drop.table = name(kDropSyntax);
      finish(kDropSyntax);
      return drop;
    }
    if (peek().is("VIEW")) {
      take();
      DropView drop;
      drop.name = name(kDropSyntax);
      finish(kDropSyntax);
      return drop;
    }
    expectWord("TABLE", kDropSyntax);
    DropTable drop;
    drop.name = name(kDropSyntax);
    finish(kDropSyntax);
    return drop;
  }

  Literal literal(const char* message = kInsertSyntax) {
    Literal lit;
    const Token& t = peek();
    lit.position = t.position;
    if (t.kind == TokenKind::String) {
      lit.kind = Literal::Kind::Text;
      lit.text = take().text;
    } else if (t.kind == TokenKind::Number) {
      lit.kind = Literal::Kind::Number;
      lit.text = take().text;
    } else if ((t.isSymbol('-') || t.isSymbol('+')) && peek(1).kind == TokenKind::Number) {
      lit.kind = Literal::Kind::Number;
      lit.text = (t.text == "-" ? "-" : "") + peek(1).text;
      take();
      take();
    } else if (t.kind == TokenKind::Date) {
      lit.kind = Literal::Kind::Date;
      lit.text = take().text;
    } else if (t.is("NULL")) {
      take();
    } else if (t.is("TRUE") || t.is("YES") || t.is("ON")) {
      take();
      lit.kind = Literal::Kind::Boolean;
      lit.boolean = true;
    } else if (t.is("FALSE") || t.is("NO") || t.is("OFF")) {
      take();
      lit.kind = Literal::Kind::Boolean;
    } else {
      fail(message);
    }
    return lit;
  }

  Statement parseInsert() {
    take();
    expectWord("INTO", kInsertSyntax);
    Insert insert;
    insert.table = name(kInsertSyntax);
    if (acceptSymbol('(')) {
      do {
        insert.columns.push_back(name(kInsertSyntax));
      } while (acceptSymbol(','));
      expectSymbol(')', kInsertSyntax);
    }
    expectWord("VALUES", kInsertSyntax);
    expectSymbol('(', kInsertSyntax);
    do {
      insert.values.push_back(literal());
    } while (acceptSymbol(','));
    expectSymbol(')', kInsertSyntax);
    finish(kInsertSyntax);
    return insert;
  }

  // SELECT [TOP n] { * | alias.* } [INTO target] FROM source [[AS] alias]
  Statement parseSelect() {
    take();
    std::optional<int64_t> top;
    if (peek().is("TOP")) {
      take();
      top = integer(kSelectSyntax);
    }
    std::string star_alias;
    if (!acceptSymbol('*')) {
      star_alias = name(kSelectSyntax);
      expectSymbol('.', kSelectSyntax);
      expectSymbol('*', kSelectSyntax);
    }
    std::optional<std::string> target;
    if (peek().is("INTO")) {
      take();
      target = name(kSelectSyntax);
    }
    expectWord("FROM", kFromSyntax);
    std::string source = name(kFromSyntax);
    std::string alias;
    if (peek().is("AS")) {
      take();
      alias = name(kFromSyntax);
    } else if (peek().kind == TokenKind::Word || peek().kind == TokenKind::QuotedName) {
      alias = take().text;
    }
    finish(kFromSyntax);
    if (!star_alias.empty() && !EqualNames(star_alias, alias.empty() ? source : alias))
      throw AccessError("The Microsoft Access database engine does not recognize '" + star_alias +
                            ".*' as a valid field name or expression.", -3070);
    if (target) {
      if (top) fail(kSelectSyntax);
      return SelectInto{*target, source};
    }
    return SelectAll{source, top};
  }

  // ( name [ASC|DESC], ... )
  std::vector<IndexColumnSpec> indexColumns(const char* message) {
    std::vector<IndexColumnSpec> columns;
    expectSymbol('(', message);
    do {
      IndexColumnSpec c;
      c.name = name(message);
      if (peek().is("ASC")) {
        take();
      } else if (peek().is("DESC")) {
        take();
        c.ascending = false;
      }
      columns.push_back(c);
    } while (acceptSymbol(','));
    expectSymbol(')', message);
    return columns;
  }

  std::vector<std::string> nameList(const char* message) {
    std::vector<std::string> names;
    expectSymbol('(', message);
    do {
      names.push_back(name(message));
    } while (acceptSymbol(','));
    expectSymbol(')', message);
    return names;
  }

  // CREATE [UNIQUE] INDEX name ON table (columns) [WITH PRIMARY | DISALLOW
  // NULL | IGNORE NULL ...]
  Statement parseCreateIndex() {
    CreateIndex create;
    if (peek().is("UNIQUE")) {
      take();
      create.unique = true;
    }
    expectWord("INDEX", kIndexSyntax);
    create.name = name(kIndexSyntax);
    expectWord("ON", kIndexSyntax);
    create.table = name(kIndexSyntax);
    create.columns = indexColumns(kIndexSyntax);
    if (peek().is("WITH")) {
      take();
      do {
        if (peek().is("PRIMARY")) {
          take();
          create.primary = true;
        } else if (peek().is("DISALLOW")) {
          take();
          expectWord("NULL", kIndexSyntax);
          create.disallow_null = true;
        } else if (peek().is("IGNORE")) {
          take();
          expectWord("NULL", kIndexSyntax);
          create.ignore_null = true;
        } else {
          fail(kIndexSyntax);
        }
      } while (peek().is("PRIMARY") || peek().is("DISALLOW") || peek().is("IGNORE"));
    }
    finish(kIndexSyntax);
    return create;
  }

  // A table-level constraint inside CREATE TABLE ( ... ); false (nothing
  // taken) when the next item is a column.
  bool parseTableConstraint(CreateTable& create) {
    const bool named = peek().is("CONSTRAINT");
    const bool bare_key = (peek().is("PRIMARY") && peek(1).is("KEY")) ||
                          (peek().is("UNIQUE") && peek(1).isSymbol('(')) ||
                          (peek().is("FOREIGN") && peek(1).is("KEY"));
    if (!named && !bare_key) return false;
    std::string constraint;
    if (named) {
      take();
      constraint = name(kConstraintSyntax);
    }
    if (peek().is("FOREIGN")) {
      create.foreign_keys.push_back(foreignKey(constraint));
    } else {
      create.keys.push_back(keyConstraint(constraint));
    }
    return true;
  }

  KeyConstraint keyConstraint(const std::string& constraint) {
    KeyConstraint key;
    key.name = constraint;
    if (peek().is("PRIMARY")) {
      take();
      expectWord("KEY", kConstraintSyntax);
      key.primary_key = true;
    } else {
      expectWord("UNIQUE", kConstraintSyntax);
    }
    key.columns = indexColumns(kConstraintSyntax);
    return key;
  }

  // FOREIGN KEY (cols) REFERENCES table [(cols)] [ON UPDATE|DELETE CASCADE|NO ACTION]...
  ForeignKeyConstraint foreignKey(const std::string& constraint) {
    ForeignKeyConstraint fk;
    fk.name = constraint;
    expectWord("FOREIGN", kConstraintSyntax);
    expectWord("KEY", kConstraintSyntax);
    fk.columns = nameList(kConstraintSyntax);
    references(fk);
    return fk;
  }

  // A column's own REFERENCES clause.
  ForeignKeyConstraint columnReference(const std::string& constraint, const std::string& column) {
    ForeignKeyConstraint fk;
    fk.name = constraint;
    fk.columns.push_back(column);
    references(fk);
    return fk;
  }

  // REFERENCES table [(cols)] [ON UPDATE|DELETE CASCADE|NO ACTION]...
  void references(ForeignKeyConstraint& fk) {
    expectWord("REFERENCES", kConstraintSyntax);
    fk.referenced_table = name(kConstraintSyntax);
    if (peek().isSymbol('(')) fk.referenced_columns = nameList(kConstraintSyntax);
    while (peek().is("ON")) {
      take();
      bool update = false;
      if (peek().is("UPDATE")) {
        update = true;
      } else if (!peek().is("DELETE")) {
        fail(kConstraintSyntax);
      }
      take();
      bool cascade = false;
      if (peek().is("CASCADE")) {
        take();
        cascade = true;
      } else if (peek().is("NO")) {
        take();
        expectWord("ACTION", kConstraintSyntax);
      } else {
        fail(kConstraintSyntax);
      }
      (update ? fk.cascade_updates : fk.cascade_deletes) = cascade;
    }
  }

  // ALTER TABLE t ADD [CONSTRAINT name] { PRIMARY KEY | UNIQUE | FOREIGN KEY } ...
  // ALTER TABLE t DROP CONSTRAINT name
  Statement parseAlter() {
    take();
    expectWord("TABLE", kAlterSyntax);
    AlterTableConstraint alter;
    alter.table = name(kAlterSyntax);
    if (peek().is("DROP")) {
      take();
      expectWord("CONSTRAINT", kAlterSyntax);
      alter.drop = name(kAlterSyntax);
      finish(kAlterSyntax);
      return alter;
    }
    expectWord("ADD", kAlterSyntax);
    std::string constraint;
    if (peek().is("CONSTRAINT")) {
      take();
      constraint = name(kConstraintSyntax);
    } else if (!peek().is("PRIMARY") && !peek().is("UNIQUE") && !peek().is("FOREIGN")) {
      fail(kAlterSyntax);
    }
    if (peek().is("FOREIGN")) {
      alter.foreign_key = foreignKey(constraint);
    } else {
      alter.key = keyConstraint(constraint);
    }
    finish(kAlterSyntax);
    return alter;
  }

  static bool EqualNames(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }

  const std::string& text_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

}  // namespace

Statement Parse(const std::string& text) { return Parser(text).parse(); }

}  // namespace accessdb::sql
