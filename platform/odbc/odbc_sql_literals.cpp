// ODBC back end, T-SQL literals (see the header for the forms).
#include "platform/odbc/odbc_sql_literals.h"

#include <charconv>
#include <cmath>

#include "platform/odbc/odbc_value_text.h"

namespace ferrolink::data::odbc {

namespace {

std::string FloatLiteral(double d) {
  if (!std::isfinite(d)) throw DataError("The value " + DoubleText(d) + " cannot be stored in SQL Server.");
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, d, std::chars_format::scientific);
  std::string s(b, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string TextLiteral(const std::string& s) {
  std::string out = "N'";
  out.reserve(s.size() + 3);
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

}  // namespace

std::string SqlLiteral(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return "NULL"; }
    std::string operator()(bool b) const { return b ? "1" : "0"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return FloatLiteral(d); }
    std::string operator()(const std::string& s) const { return TextLiteral(s); }
    std::string operator()(const Bytes& b) const { return "0x" + HexText(b); }
    std::string operator()(const Decimal& d) const { return DecimalText(d); }
    std::string operator()(const DateTime& t) const {
      if (t.offset_minutes != 0)
        return "CAST('" + DateTimeIsoText(t, true) + "' AS datetimeoffset(7))";
      return "CAST('" + DateTimeIsoText(t, false) + "' AS datetime2(7))";
    }
    std::string operator()(const Guid& g) const { return "CAST('" + GuidText(g) + "' AS uniqueidentifier)"; }
  };
  return std::visit(Visitor{}, v);
}

std::string QuoteName(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

}  // namespace ferrolink::data::odbc
