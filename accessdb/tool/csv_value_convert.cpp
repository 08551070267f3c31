// Field conversion for `import` (see csv_value_convert.h).
#include "accessdb/tool/csv_value_convert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/sql/literal_convert.h"

namespace accessdb::tool {
namespace {

bool HexToBytes(std::string_view hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2) return false;
  auto v = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = v(hex[i]), lo = v(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-?digits" with at most 18 digits.
bool PlainInteger(std::string_view s, int64_t& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || e - p > 18) return false;
  int64_t v = 0;
  for (; p < e; ++p) {
    if (!IsDigit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  out = negative ? -v : v;
  return true;
}

// "-?digits[.digits]" with at most 14 integer and 4 decimal digits, in
// ten-thousandths.
bool PlainCurrency(std::string_view s, int64_t& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int whole = 0, decimals = 0;
  for (; p < e && IsDigit(*p); ++p, ++whole) v = v * 10 + (*p - '0');
  if (whole == 0 || whole > 14) return false;
  if (p < e) {
    if (*p != '.') return false;
    ++p;
    for (; p < e && IsDigit(*p); ++p, ++decimals) v = v * 10 + (*p - '0');
    if (p != e || decimals == 0 || decimals > 4) return false;
  }
  for (int i = decimals; i < 4; ++i) v *= 10;
  out = negative ? -v : v;
  return true;
}

// A finite number starting with a digit (after an optional '-').
bool PlainDouble(std::string_view s, double& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  const char* digits = p < e && *p == '-' ? p + 1 : p;
  if (digits == e || !IsDigit(*digits)) return false;
  auto r = std::from_chars(p, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", years 100 .. 9999, as an OLE date
// computed the way the SQL layer computes it.
bool PlainDate(std::string_view s, double& out) {
  if (s.size() != 10 && s.size() != 19) return false;
  const char* p = s.data();
  auto num = [&](size_t at, size_t n, int& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (!IsDigit(p[i])) return false;
      v = v * 10 + (p[i] - '0');
    }
    return true;
  };
  int y, m, d, h = 0, mi = 0, sec = 0;
  if (!num(0, 4, y) || p[4] != '-' || !num(5, 2, m) || p[7] != '-' || !num(8, 2, d)) return false;
  if (s.size() == 19 && (p[10] != ' ' || !num(11, 2, h) || p[13] != ':' || !num(14, 2, mi) || p[16] != ':' ||
                         !num(17, 2, sec)))
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap)) return false;
  if (h > 23 || mi > 59 || sec > 59) return false;
  const double fraction = (h * 3600 + mi * 60 + double(sec)) / 86400.0;
  static const int64_t kEpoch = sql::DaysFromCivil(1899, 12, 30);
  const double days = double(sql::DaysFromCivil(y, unsigned(m), unsigned(d)) - kEpoch);
  out = days < 0 ? days - fraction : days + fraction;
  return true;
}

// Converts one field for `c`; false when the direct path does not take the
// text (the caller then goes through the SQL layer).
bool ConvertDirectly(const CsvField& f, const ColumnDef& c, Value& out) {
  const std::string_view t = f.text;
  switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Memo:
      out.setText().assign(t.data(), t.size());
      return true;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::BigInt: {
      int64_t v;
      if (!PlainInteger(t, v)) return false;
      const int64_t lo = c.type == ColumnType::Byte ? 0 : c.type == ColumnType::Integer ? -32768 : INT32_MIN;
      const int64_t hi = c.type == ColumnType::Byte ? 255 : c.type == ColumnType::Integer ? 32767 : INT32_MAX;
      if (c.type != ColumnType::BigInt && (v < lo || v > hi)) return false;  // worded as an overflow there
      out.setInt(v);
      return true;
    }
    case ColumnType::Currency: {
      int64_t v;
      if (!PlainCurrency(t, v)) return false;
      out.setCurrency(v);
      return true;
    }
    case ColumnType::Double:
    case ColumnType::Single: {
      double d;
      if (!PlainDouble(t, d)) return false;
      if (c.type == ColumnType::Single) {
        if (std::fabs(d) > 3.4028234663852886e38) return false;
        d = double(float(d));
      }
      out.setDouble(d);
      return true;
    }
    case ColumnType::DateTime: {
      double d;
      if (!PlainDate(t, d)) return false;
      out.setDate(d);
      return true;
    }
    case ColumnType::Boolean:
      if (t == "1" || t == "-1") out.setBool(true);
      else if (t == "0") out.setBool(false);
      else return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

void ConvertField(const CsvField& f, const ColumnDef& c, bool jet3, Value& out) {
  if (f.text.empty() && !f.quoted) {
    sql::ConvertLiteral({}, c, jet3, out);
    return;
  }
  if (ConvertDirectly(f, c, out)) return;
  if (c.type == ColumnType::Binary || c.type == ColumnType::Ole) {
    if (!HexToBytes(f.text, out.setBytes())) throw AccessError(sql::kTypeMismatch, -3464);
    return;
  }
  sql::ConvertLiteral({sql::Literal::Kind::Text, std::string(f.text), false, 0}, c, jet3, out);
}

}  // namespace accessdb::tool
