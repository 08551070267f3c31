// The T-SQL writer's expressions and statements (see tsql_writer.h); the
// functions are in access_functions.cpp.
#include "transfer/query_translation/tsql_writer.h"

#include <algorithm>
#include <cctype>

namespace ferrolink::accesssql {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

bool IsComparison(const std::string& op) {
  return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

bool IsWholeNumber(const Expr& e) {
  return e.kind == Expr::Kind::Number && e.text.find_first_of(".eE") == std::string::npos;
}

bool IsNonNullLiteral(const Expr& e) {
  using K = Expr::Kind;
  return e.kind == K::Number || e.kind == K::Text || e.kind == K::Date || e.kind == K::Boolean;
}

// The operands of a chain a & b & c, left to right.
void ConcatOperands(const Expr& e, std::vector<const Expr*>& out) {
  if (e.kind == Expr::Kind::Binary && e.op == "&") {
    ConcatOperands(*e.args[0], out);
    ConcatOperands(*e.args[1], out);
  } else {
    out.push_back(&e);
  }
}

}  // namespace

void TsqlWriter::note(const std::string& text) {
  if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
}

void TsqlWriter::addSource(const std::string& name) {
  for (const auto& s : sources)
    if (Upper(s) == Upper(name)) return;
  sources.push_back(name);
}

bool TsqlWriter::isPredicate(const Expr& e) const {
  using K = Expr::Kind;
  switch (e.kind) {
    case K::Between: case K::InList: case K::InSelect: case K::IsNull: case K::Exists:
      return true;
    case K::Unary:
      return e.op == "NOT";
    case K::Binary:
      return IsComparison(e.op) || e.op == "AND" || e.op == "OR" || e.op == "XOR" || e.op == "EQV" ||
             e.op == "IMP" || e.op == "LIKE";
    case K::Call:
      return SameWord(e.name, "IsNull") && e.args.size() == 1;
    default:
      return false;
  }
}

bool TsqlWriter::isDate(const Expr& e) const {
  using K = Expr::Kind;
  if (e.kind == K::Date) return true;
  if (e.kind == K::Call) {
    for (const char* f : {"Date", "Now", "Time", "DateAdd", "DateSerial", "DateValue", "CDate", "TimeSerial",
                          "TimeValue"})
      if (SameWord(e.name, f)) return true;
    return false;
  }
  if (e.kind == K::Binary && (e.op == "+" || e.op == "-"))
    return isDate(*e.args[0]) != isDate(*e.args[1]) && (isDate(*e.args[0]) || e.op == "+");
  return false;
}

std::string TsqlWriter::operand(const Expr& e) {
  using K = Expr::Kind;
  std::string text = value(e);
  if (e.kind == K::Binary || (e.kind == K::Unary && e.op != "-") || e.kind == K::Between) return "(" + text + ")";
  return text;
}

std::string TsqlWriter::name(const Expr& e) {
  if (e.parts.empty()) return "*";
  if (e.parts.size() == 1 && !e.star) {
    auto alias = aliases_.find(Upper(e.parts[0]));
    if (alias != aliases_.end()) return "(" + alias->second + ")";
  }
  std::string out;
  for (const auto& part : e.parts) out += (out.empty() ? "" : ".") + Bracket(part);
  return e.star ? out + ".*" : out;
}

std::string TsqlWriter::value(const Expr& e) {
  using K = Expr::Kind;
  if (isPredicate(e) && !(e.kind == K::Unary && !isPredicate(*e.args[0])))
    return "CASE WHEN " + predicate(e) + " THEN 1 ELSE 0 END";
  switch (e.kind) {
    case K::Number: return e.text;
    case K::Text: return UnicodeLiteral(e.text);
    case K::Date: return DateLiteral(e.text);
    case K::Boolean: return std::to_string(e.number);
    case K::Null: return "NULL";
    case K::Name: return name(e);
    case K::Unary:
      if (e.op == "NOT") return "~" + operand(*e.args[0]);  // Access's Not on a number is bitwise
      return e.op + operand(*e.args[0]);
    case K::Binary: return binaryValue(e);
    case K::Subquery: return "(" + query(*e.query, false) + ")";
    case K::Call: return call(e);
    default: break;
  }
  return "CASE WHEN " + predicate(e) + " THEN 1 ELSE 0 END";
}

std::string TsqlWriter::binaryValue(const Expr& e) {
  const Expr& a = *e.args[0];
  const Expr& b = *e.args[1];
  const std::string& op = e.op;
  if (op == "&") return concatenation(e);
  // Integral operands of \ and Mod: Access rounds both sides to whole numbers.
  auto whole = [&](const Expr& x) {
    return IsWholeNumber(x) ? x.text : "CAST(ROUND(" + value(x) + ", 0) AS BIGINT)";
  };
  if (op == "\\") return whole(a) + " / " + whole(b);
  if (op == "MOD") return whole(a) + " % " + whole(b);
  if (op == "^") return "POWER(CAST(" + value(a) + " AS FLOAT), " + value(b) + ")";
  // Access's / always divides in floating point (5 / 2 is 2.5).
  if (op == "/") return "CAST(" + value(a) + " AS FLOAT) / " + operand(b);
  if (op == "+" || op == "-") {
    const bool date_a = isDate(a), date_b = isDate(b);
    // Dates and numbers of days: Access adds days (and fractions of days).
    auto days = [&](const Expr& n, const Expr& d, bool negate) {
      if (IsWholeNumber(n)) return "DATEADD(day, " + std::string(negate ? "-" : "") + n.text + ", " + value(d) + ")";
      return "DATEADD(second, " + std::string(negate ? "-" : "") + "CAST(ROUND(" + operand(n) +
             " * 86400, 0) AS INT), " + value(d) + ")";
    };
    if (date_a && !date_b) return days(b, a, op == "-");
    if (date_b && !date_a && op == "+") return days(a, b, false);
    if (date_a && date_b && op == "-")
      return "CAST(DATEDIFF(second, " + value(b) + ", " + value(a) + ") AS FLOAT) / 86400";
  }
  return operand(a) + " " + op + " " + operand(b);
}

// Access's & joins the texts of its operands, a Null counting as empty text,
// and is Null only when every operand is.
std::string TsqlWriter::concatenation(const Expr& e) {
  std::vector<const Expr*> operands;
  ConcatOperands(e, operands);
  std::string list;
  bool never_null = false;
  for (const Expr* x : operands) {
    list += (list.empty() ? "" : ", ") + value(*x);
    never_null = never_null || IsNonNullLiteral(*x);
  }
  if (never_null) return "CONCAT(" + list + ")";
  std::string all_null;
  for (const Expr* x : operands) all_null += (all_null.empty() ? "" : " AND ") + operand(*x) + " IS NULL";
  return "CASE WHEN " + all_null + " THEN NULL ELSE CONCAT(" + list + ") END";
}

std::string TsqlWriter::predicate(const Expr& e) {
  using K = Expr::Kind;
  auto wrapped = [&](const Expr& x) {
    std::string p = predicate(x);
    return x.kind == K::Binary && (x.op == "AND" || x.op == "OR" || x.op == "XOR" || x.op == "EQV" || x.op == "IMP")
               ? "(" + p + ")"
               : p;
  };
  const char* neg = e.negated ? "NOT " : "";
  switch (e.kind) {
    case K::Boolean: return e.number ? "1 = 1" : "1 = 0";
    case K::Between:
      return operand(*e.args[0]) + " " + neg + "BETWEEN " + operand(*e.args[1]) + " AND " + operand(*e.args[2]);
    case K::InList: {
      std::string list;
      for (size_t i = 1; i < e.args.size(); ++i) list += (i > 1 ? ", " : "") + value(*e.args[i]);
      return operand(*e.args[0]) + " " + neg + "IN (" + list + ")";
    }
    case K::InSelect: return operand(*e.args[0]) + " " + neg + "IN (" + query(*e.query, false) + ")";
    case K::IsNull: return operand(*e.args[0]) + (e.negated ? " IS NOT NULL" : " IS NULL");
    case K::Exists: return std::string(neg) + "EXISTS (" + query(*e.query, false) + ")";
    case K::Unary:
      if (e.op == "NOT") return "NOT " + (isPredicate(*e.args[0]) ? "(" + predicate(*e.args[0]) + ")"
                                                                    : "(" + operand(*e.args[0]) + " <> 0)");
      break;
    case K::Binary: {
      const Expr& a = *e.args[0];
      const Expr& b = *e.args[1];
      if (IsComparison(e.op)) return operand(a) + " " + e.op + " " + operand(b);
      if (e.op == "LIKE") {
        if (b.kind == K::Text) return operand(a) + " LIKE " + UnicodeLiteral(LikePattern(b.text));
        if (b.kind == K::Binary && b.op == "&") {
          // "*" & [x] & "*": the literal pieces are patterns, the rest is text.
          std::vector<const Expr*> operands;
          ConcatOperands(b, operands);
          std::string list;
          for (const Expr* x : operands)
            list += (list.empty() ? "" : ", ") +
                    (x->kind == K::Text ? UnicodeLiteral(LikePattern(x->text)) : value(*x));
          return operand(a) + " LIKE CONCAT(" + list + ")";
        }
        throw Untranslatable("Like with a pattern that is not written in the query");
      }
      if (e.op == "AND" || e.op == "OR") return wrapped(a) + " " + e.op + " " + wrapped(b);
      if (e.op == "XOR") {
        const std::string p = wrapped(a), q = wrapped(b);
        return "(" + p + " AND NOT " + q + ") OR (NOT " + p + " AND " + q + ")";
      }
      if (e.op == "EQV") {
        const std::string p = wrapped(a), q = wrapped(b);
        return "(" + p + " AND " + q + ") OR (NOT " + p + " AND NOT " + q + ")";
      }
      if (e.op == "IMP") return "NOT " + wrapped(a) + " OR " + wrapped(b);
      break;
    }
    case K::Call:
      if (SameWord(e.name, "IsNull") && e.args.size() == 1) return operand(*e.args[0]) + " IS NULL";
      break;
    default:
      break;
  }
  // A value used as a condition: Access takes any non-zero number as True.
  return operand(e) + " <> 0";
}

std::string TsqlWriter::source(const TableSource& s) {
  switch (s.kind) {
    case TableSource::Kind::Table: {
      std::string out;
      for (const auto& part : s.name) out += (out.empty() ? "" : ".") + Bracket(part);
      addSource(s.name.back());
      return s.alias.empty() ? out : out + " AS " + Bracket(s.alias);
    }
    case TableSource::Kind::Subquery: {
      const std::string alias = s.alias.empty() ? "derived" + std::to_string(++derived_tables_) : s.alias;
      return "(" + query(*s.query, false) + ") AS " + Bracket(alias);
    }
    case TableSource::Kind::Join: {
      auto side = [&](const TableSource& x) {
        return x.kind == TableSource::Kind::Join ? "(" + source(x) + ")" : source(x);
      };
      const std::string left = side(*s.left);
      const std::string right = side(*s.right);
      return left + " " + s.join + " JOIN " + right + " ON " + predicate(*s.on);
    }
  }
  return {};
}

std::string TsqlWriter::query(const Select& s, bool outermost) {
  std::string out = "SELECT ";
  if (s.distinct) out += "DISTINCT ";
  if (s.distinctrow) {
    bool joined = s.from.size() > 1 || (s.from.size() == 1 && s.from[0].kind == TableSource::Kind::Join);
    if (joined && !s.distinct) {
      out += "DISTINCT ";
      note("DISTINCTROW written as DISTINCT: rows alike in every selected column appear once");
    }
  }
  const bool keeps_order = !s.top.empty() && s.unions.empty();
  if (!s.top.empty()) {
    out += "TOP " + s.top + (s.top_percent ? " PERCENT" : "");
    // Access's TOP keeps the rows that tie with the last one.
    out += keeps_order && !s.order_by.empty() ? " WITH TIES " : " ";
  }
  auto saved_aliases = std::move(aliases_);
  aliases_.clear();
  // The outermost select list names every column once, as Access does:
  // the names become the view's columns.
  const std::vector<NamedItem> names = outermost ? NameOutputColumns(s, columns) : std::vector<NamedItem>{};
  std::string items;
  for (size_t i = 0; i < s.items.size(); ++i) {
    const SelectItem& item = s.items[i];
    if (i < names.size() && names[i].expand) {
      for (const OutputColumn& c : names[i].columns) {
        items += (items.empty() ? "" : ", ") + Bracket(c.qualifier) + "." + Bracket(c.field);
        if (c.name != c.field) items += " AS " + Bracket(c.name);
      }
      continue;
    }
    std::string text = value(*item.expr);
    items += (items.empty() ? "" : ", ") + text;
    if (!item.alias.empty()) {
      items += " AS " + Bracket(item.alias);
      aliases_[Upper(item.alias)] = text;
    } else if (i < names.size() && !names[i].alias.empty()) {
      items += " AS " + Bracket(names[i].alias);
    }
  }
  aliases_ = std::move(saved_aliases);
  out += items;
  if (!s.from.empty()) {
    std::string from;
    for (const auto& source_item : s.from) from += (from.empty() ? "" : ", ") + source(source_item);
    out += "\nFROM " + from;
  }
  if (s.where) out += "\nWHERE " + predicate(*s.where);
  if (!s.group_by.empty()) {
    std::string group;
    for (const auto& g : s.group_by) group += (group.empty() ? "" : ", ") + value(*g);
    out += "\nGROUP BY " + group;
  }
  if (s.having) out += "\nHAVING " + predicate(*s.having);
  for (size_t i = 0; i < s.unions.size(); ++i)
    out += std::string("\nUNION ") + (s.union_all[i] ? "ALL " : "") + "\n" + query(*s.unions[i], false);
  if (!s.order_by.empty()) {
    if (keeps_order) {
      std::string order;
      for (const auto& o : s.order_by) order += (order.empty() ? "" : ", ") + value(*o.expr) + (o.descending ? " DESC" : "");
      out += "\nORDER BY " + order;
    } else if (outermost) {
      note("ORDER BY dropped: a view has no order of its own; sort when selecting from it");
    }
  }
  return out;
}

}  // namespace ferrolink::accesssql
