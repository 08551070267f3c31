// Layer: SQL. The stored rows of a select query (see view_definition.h).
//
// The text is split on its tokens (sql/tokenizer.h), so keywords inside
// [names], "strings", 'strings', #dates# and parentheses never cut a clause:
// a clause keyword counts only at the statement's own parenthesis depth.
// Every piece keeps the characters typed between its first and last token.
#include "accessdb/sql/view_definition.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

#include "accessdb/database.h"
#include "accessdb/error.h"
#include "accessdb/name_compare.h"
#include "accessdb/sql/tokenizer.h"

namespace accessdb::sql {
namespace {

namespace attr = query_attribute;

constexpr const char* kNotSimple = "Only simple SELECT queries are allowed in VIEWS.";
constexpr const char* kViewSyntax = "Syntax error in CREATE VIEW statement.";
constexpr const char* kSelectWords =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
    "punctuation is incorrect.";
constexpr const char* kFromSyntax = "Syntax error in FROM clause.";
constexpr const char* kJoinSyntax = "Syntax error in JOIN operation.";
constexpr const char* kOrderSyntax = "Syntax error in ORDER BY clause.";
constexpr const char* kUnionSyntax = "Syntax error in union query.";
constexpr const char* kTrailing = "Characters found after end of SQL statement.";

using namespace query_flag;
// The kType row's kinds.
constexpr int kSelectType = 1;
constexpr int kUnionType = 9;

long NumberOf(const char* message) {
  if (message == kNotSimple) return -3766;
  if (message == kSelectWords) return -3141;
  if (message == kFromSyntax) return -3131;
  if (message == kJoinSyntax) return -3135;
  if (message == kOrderSyntax) return -3138;
  if (message == kUnionSyntax) return -3319;
  if (message == kTrailing) return -3142;
  return -3290;
}

[[noreturn]] void Fail(const char* message) { throw AccessError(message, NumberOf(message)); }

QueryRow Row(int attribute) {
  QueryRow r;
  r.attribute = attribute;
  return r;
}

bool IsName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }

class Splitter {
 public:
  Splitter(const std::string& text, const std::vector<std::string>& column_names)
      : text_(text), column_names_(column_names) {}

  StoredSelect run() {
    t_ = Tokenize(text_, kViewSyntax);
    end_ = t_.size() - 1;  // the End token
    const Token& first = t_[0];
    for (const char* word : {"PARAMETERS", "TRANSFORM", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER",
                             "PROCEDURE", "EXECUTE", "EXEC"})
      if (first.is(word)) Fail(kNotSimple);
    for (size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].isSymbol(';')) {
        if (t_[i + 1].kind != TokenKind::End) Fail(kTrailing);
        end_ = i;
        break;
      }
    }
    measureDepths();
    if (end_ == 0) Fail(kViewSyntax);
    if (!first.is("SELECT") && !first.isSymbol('(')) Fail(kViewSyntax);

    std::optional<size_t> union_at;
    for (size_t i = 0; i < end_; ++i)
      if (depth_[i] == 0 && t_[i].is("UNION")) union_at = i;

    StoredSelect out;
    rows_.push_back(Row(attr::kStart));
    rows_.back().flag = 0;
    if (union_at) {
      out.object_flags = query_kind::kUnion;
      unionQuery(*union_at);
    } else {
      if (!first.is("SELECT")) Fail(kViewSyntax);
      out.object_flags = query_kind::kSelect;
      selectQuery();
    }
    rows_.push_back(Row(attr::kEnd));
    out.rows = std::move(rows_);
    return out;
  }

 private:
  // depth_[i]: the parenthesis depth before token i.
  void measureDepths() {
    depth_.assign(t_.size(), 0);
    int depth = 0;
    for (size_t i = 0; i < end_; ++i) {
      depth_[i] = depth;
      if (t_[i].isSymbol('(')) ++depth;
      if (t_[i].isSymbol(')') && --depth < 0) throw AccessError("Extra ) in query expression '" + trimmed() + "'.", -3075);
    }
    depth_[end_] = depth;
    if (depth != 0) throw AccessError("Missing ), ], or Item in query expression '" + trimmed() + "'.", -3075);
  }

  std::string trimmed() const { return slice(0, end_); }

  // The text typed from token a up to (not including) token b, without the
  // blanks around it.
  std::string slice(size_t a, size_t b) const {
    if (a >= b) return "";
    size_t from = t_[a].position, to = t_[b].position;
    while (to > from && std::isspace(static_cast<unsigned char>(text_[to - 1]))) --to;
    return text_.substr(from, to - from);
  }

  bool keywordPair(size_t i, const char* a, const char* b) const {
    return i + 1 < end_ && t_[i].is(a) && t_[i + 1].is(b);
  }

  // The items of [a, b) between the commas at depth `depth`.
  std::vector<std::pair<size_t, size_t>> items(size_t a, size_t b, const char* message) const {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = a;
    for (size_t i = a; i <= b; ++i) {
      if (i == b || (depth_[i] == depth_[a] && t_[i].isSymbol(','))) {
        if (start == i) Fail(message);
        out.push_back({start, i});
        start = i + 1;
      }
    }
    return out;
  }

  // ---- UNION: both sides kept as text, the ORDER BY after the last side as rows.
  void unionQuery(size_t union_at) {
    size_t right = union_at + 1;
    const bool all = right < end_ && t_[right].is("ALL");
    if (all) ++right;
    if (!column_names_.empty())
      throw AccessError("A view over a union query cannot rename its columns; give the names with AS in the first "
                        "SELECT.", -3319);
    size_t right_end = end_;
    std::optional<size_t> order_at, owner_at;
    for (size_t i = right; i < end_; ++i) {
      if (depth_[i] != 0) continue;
      if (keywordPair(i, "ORDER", "BY") && !order_at) order_at = i;
      if (keywordPair(i, "WITH", "OWNERACCESS")) owner_at = i;
    }
    if (owner_at) right_end = *owner_at;
    if (order_at) right_end = std::min(right_end, *order_at);
    for (auto [a, b] : {std::pair{size_t(0), union_at}, std::pair{right, right_end}}) {
      if (a >= b) Fail(kUnionSyntax);
      if (!t_[a].is("SELECT") && !t_[a].is("TABLE") && !t_[a].isSymbol('(')) Fail(kUnionSyntax);
      for (size_t i = a; i < b; ++i)
        if (depth_[i] == 0 && (t_[i].is("INTO") || t_[i].is("TRANSFORM") || t_[i].is("PARAMETERS"))) Fail(kNotSimple);
    }
    QueryRow type = Row(attr::kType);
    type.flag = kUnionType;
    rows_.push_back(type);
    QueryRow flags = Row(attr::kFlag);
    flags.flag = (all ? kUnionAll : kUnionDistinct) | (owner_at ? kOwnerAccess : 0);
    rows_.push_back(flags);
    for (auto [a, b, id] : {std::tuple{size_t(0), union_at, "X7YZ_____1"}, std::tuple{right, right_end, "X7YZ_____2"}}) {
      QueryRow part = Row(attr::kTable);
      part.name2 = id;
      part.expression = slice(a, b);
      rows_.push_back(part);
    }
    if (order_at) orderBy(*order_at + 2, owner_at ? *owner_at : end_);
    if (owner_at) ownerAccess(*owner_at);
  }

  // ---- SELECT
  enum Clause { kFrom, kWhere, kGroupBy, kHaving, kOrderBy, kOwner, kClauses };

  void selectQuery() {
    size_t i = 1;
    int flags = 0;
    std::string top;
    if (t_[i].is("DISTINCT")) {
      flags |= kDistinct;
      ++i;
    } else if (t_[i].is("DISTINCTROW")) {
      flags |= kDistinctRow;
      ++i;
    } else if (t_[i].is("ALL")) {
      ++i;
    }
    if (t_[i].is("TOP")) {
      const Token& count = t_[i + 1];
      if (count.kind != TokenKind::Number || count.text.find_first_not_of("0123456789.") != std::string::npos)
        Fail(kSelectWords);
      top = count.text;
      flags |= kTop;
      i += 2;
      if (t_[i].is("PERCENT")) {
        flags |= kPercent;
        ++i;
      } else if (top.find('.') != std::string::npos) {
        Fail(kSelectWords);
      }
    }

    // Where each clause starts (the index of its keyword) and in what order.
    size_t at[kClauses];
    for (size_t& a : at) a = end_;
    int last = -1;
    auto mark = [&](Clause c, size_t where) {
      if (int(c) <= last) Fail(kSelectWords);
      last = int(c);
      at[c] = where;
    };
    for (size_t k = i; k < end_; ++k) {
      if (depth_[k] != 0 || t_[k].kind != TokenKind::Word) continue;
      const Token& w = t_[k];
      if (w.is("INTO") || w.is("PIVOT")) Fail(kNotSimple);
      if (w.is("FROM")) mark(kFrom, k);
      else if (w.is("WHERE")) mark(kWhere, k);
      else if (keywordPair(k, "GROUP", "BY")) mark(kGroupBy, k);
      else if (w.is("HAVING")) mark(kHaving, k);
      else if (keywordPair(k, "ORDER", "BY")) mark(kOrderBy, k);
      else if (keywordPair(k, "WITH", "OWNERACCESS")) mark(kOwner, k);
    }
    auto clauseEnd = [&](Clause c) {
      for (int n = c + 1; n < kClauses; ++n)
        if (at[n] != end_) return at[n];
      return end_;
    };
    const size_t columns_end = std::min({at[kFrom], at[kWhere], at[kGroupBy], at[kHaving], at[kOrderBy], at[kOwner]});

    QueryRow type = Row(attr::kType);
    type.flag = kSelectType;
    rows_.push_back(type);
    QueryRow flag_row = Row(attr::kFlag);
    if (!top.empty()) flag_row.name1 = top;
    const size_t flag_index = rows_.size();
    rows_.push_back(flag_row);

    if (at[kFrom] != end_) fromClause(at[kFrom] + 1, clauseEnd(kFrom));
    flags |= columns(i, columns_end);
    if (at[kWhere] != end_) expressionRow(attr::kWhere, at[kWhere] + 1, clauseEnd(kWhere));
    if (at[kGroupBy] != end_) {
      size_t a = at[kGroupBy] + 2, b = clauseEnd(kGroupBy);
      if (a >= b) Fail(kSelectWords);
      for (auto [x, y] : items(a, b, kSelectWords)) {
        QueryRow g = Row(attr::kGroupBy);
        g.expression = slice(x, y);
        g.flag = 0;
        rows_.push_back(g);
      }
    }
    if (at[kHaving] != end_) expressionRow(attr::kHaving, at[kHaving] + 1, clauseEnd(kHaving));
    if (at[kOrderBy] != end_) orderBy(at[kOrderBy] + 2, clauseEnd(kOrderBy));
    if (at[kOwner] != end_) {
      ownerAccess(at[kOwner]);
      flags |= kOwnerAccess;
    }
    rows_[flag_index].flag = flags;
  }

  void expressionRow(int attribute, size_t a, size_t b) {
    if (a >= b) Fail(kSelectWords);
    QueryRow r = Row(attribute);
    r.expression = slice(a, b);
    rows_.push_back(r);
  }

  void ownerAccess(size_t at) {
    if (!(at + 3 == end_ && t_[at + 2].is("OPTION"))) Fail(kSelectWords);
  }

  // The select list; returns the select-star bit when "*" is one of its items.
  int columns(size_t a, size_t b) {
    if (a >= b) Fail(kSelectWords);
    int flags = 0;
    size_t named = 0;
    std::vector<QueryRow> out;
    for (auto [x, y] : items(a, b, kSelectWords)) {
      if (y == x + 1 && t_[x].isSymbol('*')) {
        flags |= kSelectStar;
        continue;
      }
      QueryRow c = Row(attr::kColumn);
      c.flag = 0;
      if (y >= x + 3 && t_[y - 2].is("AS") && IsName(t_[y - 1])) {
        c.name1 = t_[y - 1].text;
        c.expression = slice(x, y - 2);
      } else if (t_[y - 1].is("AS")) {
        Fail(kSelectWords);
      } else {
        c.expression = slice(x, y);
      }
      out.push_back(c);
    }
    if (!column_names_.empty()) {
      if (flags & kSelectStar || column_names_.size() != out.size())
        throw AccessError("The view lists " + std::to_string(column_names_.size()) +
                              " column names, but its SELECT " +
                              ((flags & kSelectStar) ? std::string("returns all columns (*)")
                                                     : "returns " + std::to_string(out.size()) + " columns") +
                              ".", -3520);
      for (QueryRow& c : out) c.name1 = column_names_[named++];
    }
    for (QueryRow& c : out) rows_.push_back(std::move(c));
    return flags;
  }

  void orderBy(size_t a, size_t b) {
    if (a >= b) Fail(kOrderSyntax);
    for (auto [x, y] : items(a, b, kOrderSyntax)) {
      QueryRow o = Row(attr::kOrderBy);
      if (y > x + 1 && (t_[y - 1].is("DESC") || t_[y - 1].is("ASC"))) {
        if (t_[y - 1].is("DESC")) o.name1 = "D";
        --y;
      }
      o.expression = slice(x, y);
      rows_.push_back(o);
    }
  }

  // ---- FROM: tables in the order written, joins innermost first.
  void fromClause(size_t a, size_t b) {
    if (a >= b) Fail(kFromSyntax);
    at_ = a;
    limit_ = b;
    for (;;) {
      joinExpression();
      if (at_ == limit_) break;
      if (!t_[at_].isSymbol(',')) Fail(kFromSyntax);
      ++at_;
    }
  }

  bool joinWordAt(size_t i) const {
    if (i >= limit_ || t_[i].kind != TokenKind::Word) return false;
    if (t_[i].is("INNER")) return i + 1 < limit_ && t_[i + 1].is("JOIN");
    if (t_[i].is("LEFT") || t_[i].is("RIGHT"))
      return i + 1 < limit_ && (t_[i + 1].is("JOIN") || t_[i + 1].is("OUTER"));
    return false;
  }

  // Returns the keys (alias or name) of the tables it holds.
  std::vector<std::string> joinExpression() {
    std::vector<std::string> left = primary();
    while (joinWordAt(at_)) {
      int type = t_[at_].is("INNER") ? 1 : t_[at_].is("LEFT") ? 2 : 3;
      ++at_;
      if (t_[at_].is("OUTER")) {
        if (type == 1) Fail(kJoinSyntax);
        ++at_;
      }
      if (at_ >= limit_ || !t_[at_].is("JOIN")) Fail(kJoinSyntax);
      ++at_;
      std::vector<std::string> right = primary();
      if (at_ >= limit_ || !t_[at_].is("ON")) Fail(kJoinSyntax);
      ++at_;
      const size_t c0 = at_;
      const int base = depth_[c0];
      size_t c1 = c0;
      while (c1 < limit_ && !(depth_[c1] == base && (t_[c1].isSymbol(')') || t_[c1].isSymbol(','))) &&
             !(depth_[c1] == base && joinWordAt(c1)))
        ++c1;
      if (c1 == c0) Fail(kJoinSyntax);
      joinRows(left, right, type, c0, c1);
      at_ = c1;
      left.insert(left.end(), right.begin(), right.end());
    }
    return left;
  }

  // Access keeps "(a) AND (b)" as one row per condition; the reader lists
  // the later rows first, so they are stored last condition first.
  void joinRows(const std::vector<std::string>& left, const std::vector<std::string>& right, int type, size_t c0,
                size_t c1) {
    std::vector<std::pair<size_t, size_t>> parts;
    bool split = true;
    size_t start = c0;
    for (size_t i = c0; i <= c1 && split; ++i) {
      if (i == c1 || (depth_[i] == depth_[c0] && t_[i].is("AND"))) {
        // Each part must be one parenthesised group.
        if (!(i >= start + 2 && t_[start].isSymbol('(') && t_[i - 1].isSymbol(')') && closes(start) == i - 1))
          split = false;
        parts.push_back({start + 1, i - 1});
        start = i + 1;
      }
    }
    if (!split || parts.size() < 2) parts = {{c0, c1}};
    for (size_t n = parts.size(); n-- > 0;) {
      auto [x, y] = parts[n];
      QueryRow j = Row(attr::kJoin);
      j.flag = type;
      j.expression = slice(x, y);
      j.name1 = pick(left, x, y);
      j.name2 = pick(right, x, y);
      rows_.push_back(j);
    }
  }

  // The index of the ")" that closes the "(" at i.
  size_t closes(size_t i) const {
    for (size_t k = i + 1; k < end_; ++k)
      if (t_[k].isSymbol(')') && depth_[k] == depth_[i] + 1) return k;
    return end_;
  }

  // The first table of `side` that the condition names ("T.col"), else the
  // side's first table.
  std::string pick(const std::vector<std::string>& side, size_t x, size_t y) const {
    for (size_t k = x; k + 1 < y; ++k) {
      if (!IsName(t_[k]) || !t_[k + 1].isSymbol('.')) continue;
      for (const std::string& key : side)
        if (SameAccessName(key, t_[k].text)) return key;
    }
    return side.front();
  }

  std::vector<std::string> primary() {
    if (at_ >= limit_) Fail(kFromSyntax);
    const Token& t = t_[at_];
    QueryRow table = Row(attr::kTable);
    if (t.isSymbol('(')) {
      const size_t close = closes(at_);
      if (close >= limit_) Fail(kFromSyntax);
      if (t_[at_ + 1].is("SELECT")) {
        table.expression = slice(at_ + 1, close);
        at_ = close + 1;
      } else {
        ++at_;
        std::vector<std::string> keys = joinExpression();
        if (at_ != close) Fail(kJoinSyntax);
        ++at_;
        return keys;
      }
    } else if (t.kind == TokenKind::QuotedName && at_ + 1 < limit_ && t_[at_ + 1].isSymbol('.')) {
      // Access's own way of writing a subquery: [SELECT ...]. AS alias
      table.expression = t.text;
      at_ += 2;
    } else if (IsName(t) && !t.is("SELECT")) {
      table.name1 = t.text;
      ++at_;
      if (at_ < limit_ && t_[at_].isSymbol('.')) Fail(kFromSyntax);
    } else {
      Fail(kFromSyntax);
    }
    if (at_ < limit_ && t_[at_].is("AS")) {
      ++at_;
      if (at_ >= limit_ || !IsName(t_[at_])) Fail(kFromSyntax);
      table.name2 = t_[at_++].text;
    } else if (at_ < limit_ && IsName(t_[at_]) && !joinWordAt(at_) && !t_[at_].is("ON") && !t_[at_].is("IN") &&
               !t_[at_].is("JOIN")) {
      table.name2 = t_[at_++].text;
    }
    if (table.expression && !table.name2) Fail(kFromSyntax);  // a subquery needs its alias
    std::string key = table.name2 ? *table.name2 : *table.name1;
    rows_.push_back(table);
    return {key};
  }

  const std::string& text_;
  const std::vector<std::string>& column_names_;
  std::vector<Token> t_;
  std::vector<int> depth_;
  size_t end_ = 0;
  size_t at_ = 0, limit_ = 0;  // the FROM clause being read
  std::vector<QueryRow> rows_;
};

}  // namespace

StoredSelect DefineStoredSelect(const std::string& select, const std::vector<std::string>& column_names) {
  StoredSelect out = Splitter(select, column_names).run();
  // Storing order: by attribute, each attribute's rows as written.
  std::stable_sort(out.rows.begin(), out.rows.end(),
                   [](const QueryRow& a, const QueryRow& b) { return a.attribute < b.attribute; });
  return out;
}

}  // namespace accessdb::sql
