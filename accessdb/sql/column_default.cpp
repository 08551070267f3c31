// Layer: SQL. Column defaults (see column_default.h).
#include "accessdb/sql/column_default.h"

#include <ctime>
#include <optional>

#include "accessdb/error.h"
#include "accessdb/literal.h"
#include "accessdb/sql/tokenizer.h"

namespace accessdb::sql {
namespace {

enum class Clock { None, Now, Date, Time };

struct Parsed {
  std::optional<Literal> literal;
  Clock clock = Clock::None;
};

// The default's text as one literal or one clock function, "=" allowed in
// front as Access's property sheet writes it.
std::optional<Parsed> Parse(const std::string& text) {
  std::vector<Token> t;
  try {
    t = Tokenize(text, "");
  } catch (const AccessError&) {
    return std::nullopt;
  }
  size_t i = 0;
  if (t[i].isSymbol('=')) ++i;
  Parsed p;
  Literal lit;
  const Token& a = t[i];
  size_t used = 1;
  if (a.kind == TokenKind::String) {
    lit.kind = Literal::Kind::Text;
    lit.text = a.text;
  } else if (a.kind == TokenKind::Number) {
    lit.kind = Literal::Kind::Number;
    lit.text = a.text;
  } else if ((a.isSymbol('-') || a.isSymbol('+')) && t[i + 1].kind == TokenKind::Number) {
    lit.kind = Literal::Kind::Number;
    lit.text = (a.text == "-" ? "-" : "") + t[i + 1].text;
    used = 2;
  } else if (a.kind == TokenKind::Date) {
    lit.kind = Literal::Kind::Date;
    lit.text = a.text;
  } else if (a.is("NULL")) {
  } else if (a.is("TRUE") || a.is("YES") || a.is("ON") || a.is("FALSE") || a.is("NO") || a.is("OFF")) {
    lit.kind = Literal::Kind::Boolean;
    lit.boolean = a.is("TRUE") || a.is("YES") || a.is("ON");
  } else if ((a.is("NOW") || a.is("DATE") || a.is("TIME")) && t[i + 1].isSymbol('(') && t[i + 2].isSymbol(')')) {
    p.clock = a.is("NOW") ? Clock::Now : a.is("DATE") ? Clock::Date : Clock::Time;
    used = 3;
  } else {
    return std::nullopt;
  }
  if (t[i + used].kind != TokenKind::End) return std::nullopt;
  if (p.clock == Clock::None) p.literal = lit;
  return p;
}

// The local time now as Access's date (days since 30 December 1899).
double NowAsAccessDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double days = double(timegm(&local) / 86400) + 25569.0;
  return days + double(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace

bool IsEvaluableDefault(const std::string& text) { return Parse(text).has_value(); }

bool EvaluateDefault(const ColumnDef& column, const std::string& text, bool jet3, Value& out) {
  if (text.empty()) return false;
  std::optional<Parsed> p = Parse(text);
  if (!p) return false;
  if (p->literal) {
    ConvertLiteral(*p->literal, column, jet3, out);
    return true;
  }
  const double now = NowAsAccessDate();
  const double day = double(int64_t(now));
  const double value = p->clock == Clock::Now ? now : p->clock == Clock::Date ? day : now - day;
  if (column.type == ColumnType::DateTime) {
    out.setDate(value);
    return true;
  }
  return false;
}

}  // namespace accessdb::sql
