// Layer: SQL. Literal-to-column conversions (see literal_convert.h).
#include "accessdb/sql/literal_convert.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "accessdb/error.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/row_encoder.h"

namespace accessdb::sql {
namespace {

[[noreturn]] void Mismatch() { throw AccessError(kTypeMismatch, -3464); }
[[noreturn]] void Overflow() { throw AccessError(kOverflow, -3349); }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Removes a leading "$" and thousands separators; empty on a malformed text.
// Keeps sign, digits, "." and an exponent.
std::string CleanNumber(const std::string& raw) {
  std::string s = Trim(raw);
  std::string out;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
  if (i < s.size() && s[i] == '$') ++i;
  size_t digits_since_comma = 0;
  bool seen_comma = false, seen_point = false, seen_digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      out += c;
      seen_digit = true;
      ++digits_since_comma;
    } else if (c == ',' && !seen_point && seen_digit) {
      if (seen_comma && digits_since_comma != 3) return {};
      seen_comma = true;
      digits_since_comma = 0;
    } else if (c == '.' && !seen_point) {
      if (seen_comma && digits_since_comma != 3) return {};
      seen_point = true;
      seen_comma = false;
      out += c;
    } else if ((c == 'e' || c == 'E') && seen_digit) {
      if (seen_comma && digits_since_comma != 3) return {};
      out += s.substr(i);
      std::string exp = s.substr(i + 1);
      size_t j = (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) ? 1 : 0;
      if (j >= exp.size() || exp.find_first_not_of("0123456789", j) != std::string::npos) return {};
      return out;
    } else {
      return {};
    }
  }
  if (seen_comma && digits_since_comma != 3) return {};
  if (!seen_digit) return {};
  return out;
}

// Rounds digits*10^-scale to `target` decimals, half to even (as Access's
// conversions round).
__int128 RoundTo(__int128 digits, int scale, int target) {
  if (scale <= target) {
    for (int i = scale; i < target; ++i) {
      if (digits > (std::numeric_limits<__int128>::max() / 10)) Overflow();
      digits *= 10;
    }
    return digits;
  }
  __int128 div = 1;
  for (int i = target; i < scale; ++i) {
    div *= 10;
    if (div > __int128(1) << 120) return 0;
  }
  __int128 q = digits / div, r = digits % div;
  __int128 twice = r * 2;
  if (twice > div || (twice == div && (q & 1))) ++q;
  return q;
}

bool ParseDouble(const std::string& text, double& out) {
  std::string clean = CleanNumber(text);
  if (clean.empty()) return false;
  char* end = nullptr;
  out = std::strtod(clean.c_str(), &end);
  return end && *end == 0 && std::isfinite(out);
}

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  __int128 digits;
  int scale;
  bool negative;
  if (!ParseExactNumber(text, digits, scale, negative)) return false;
  __int128 v = RoundTo(digits, scale, 0);
  if (negative) v = -v;
  if (v < min || v > max) Overflow();
  out = int64_t(v);
  return true;
}

bool ParseBoolText(const std::string& raw, bool& out) {
  std::string s = Trim(raw);
  for (const char* t : {"true", "yes", "on"})
    if (::strcasecmp(s.c_str(), t) == 0) return out = true, true;
  for (const char* f : {"false", "no", "off"})
    if (::strcasecmp(s.c_str(), f) == 0) return out = false, true;
  double d;
  if (ParseDouble(s, d)) return out = d != 0, true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseGuid(const std::string& raw, std::array<uint8_t, 16>& out) {
  std::string s = Trim(raw);
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  size_t k = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k++] = uint8_t(hi * 16 + lo);
    i += 2;
  }
  return k == 16;
}

// Text to bytes as Access stores a string in a binary column: UTF-16LE
// (Jet 4 and later); in Jet 3 one byte a character in the column's code
// page (Windows-1252 when it records none), a character the code page lacks
// refused rather than changed.
void TextToBytes(const std::string& utf8, const ColumnDef& col, bool jet3, std::vector<uint8_t>& out) {
  if (jet3) {
    write::EncodeCodePageValue(utf8, col.code_page ? col.code_page : 1252, col.name, out);
    return;
  }
  write::EncodeUcs2(utf8, out);
}

// The text a non-text literal takes in a text column.
std::string LiteralAsText(const Literal& lit) {
  switch (lit.kind) {
    case Literal::Kind::Boolean: return lit.boolean ? "-1" : "0";
    case Literal::Kind::Number: {
      double d;
      if (ParseDouble(lit.text, d) && lit.text.find_first_of(".eE") == std::string::npos) return lit.text;
      return lit.text;
    }
    default: return lit.text;
  }
}

}  // namespace

size_t Utf16Length(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;   // a lead byte or ASCII
    if (c >= 0xF0) ++n;            // outside the BMP: a surrogate pair
  }
  return n;
}

bool ParseExactNumber(const std::string& text, __int128& digits, int& scale, bool& negative) {
  std::string s = CleanNumber(text);
  if (s.empty()) return false;
  size_t i = 0;
  negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  digits = 0;
  scale = 0;
  bool point = false;
  int significant = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      point = true;
      continue;
    }
    if (significant < 36) {
      digits = digits * 10 + (s[i] - '0');
      if (digits != 0) ++significant;
      if (point) ++scale;
    } else if (!point) {
      Overflow();  // more integer digits than any column holds
    }
  }
  if (i < s.size()) {
    long e = std::strtol(s.c_str() + i + 1, nullptr, 10);
    if (e > 40 || e < -40) {
      if (e > 0 && digits != 0) Overflow();
      if (e < 0) digits = 0, scale = 0;
      return true;
    }
    scale -= int(e);
    while (scale < 0) {
      if (digits > (std::numeric_limits<__int128>::max() / 10)) Overflow();
      digits *= 10;
      ++scale;
    }
  }
  return true;
}

void ConvertLiteral(const Literal& lit, const ColumnDef& col, bool jet3, Value& out) {
  using K = Literal::Kind;
  if (lit.kind == K::Null) {
    if (col.type == ColumnType::Boolean) out.setBool(false);
    else out.setNull();
    return;
  }
  const std::string& t = lit.text;
  switch (col.type) {
    case ColumnType::Text:
    case ColumnType::Memo: {
      std::string s = LiteralAsText(lit);
      if (col.type == ColumnType::Text && Utf16Length(s) > col.sizeInUnits(jet3))
        throw AccessError(kFieldTooSmall, -1605);
      out.setText() = std::move(s);
      return;
    }
    case ColumnType::Boolean: {
      bool b = lit.boolean;
      if (lit.kind != K::Boolean && !ParseBoolText(t, b)) Mismatch();
      out.setBool(b);
      return;
    }
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::BigInt: {
      if (lit.kind == K::Boolean) {
        out.setInt(lit.boolean ? -1 : 0);
        if (col.type == ColumnType::Byte && lit.boolean) Overflow();
        return;
      }
      if (lit.kind == K::Date) Mismatch();
      int64_t lo = 0, hi = 255;
      if (col.type == ColumnType::Integer) lo = -32768, hi = 32767;
      if (col.type == ColumnType::Long) lo = INT32_MIN, hi = INT32_MAX;
      if (col.type == ColumnType::BigInt) lo = INT64_MIN, hi = INT64_MAX;
      int64_t v;
      if (!ParseInteger(t, lo, hi, v)) Mismatch();
      out.setInt(v);
      return;
    }
    case ColumnType::Single:
    case ColumnType::Double: {
      double d;
      if (lit.kind == K::Boolean) d = lit.boolean ? -1 : 0;
      else if (lit.kind == K::Date || !ParseDouble(t, d)) Mismatch();
      if (col.type == ColumnType::Single) {
        if (std::fabs(d) > 3.4028234663852886e38) Overflow();
        d = double(float(d));
      }
      out.setDouble(d);
      return;
    }
    case ColumnType::Currency:
    case ColumnType::Numeric: {
      __int128 digits;
      int scale;
      bool negative;
      if (lit.kind == K::Boolean) digits = lit.boolean ? 1 : 0, scale = 0, negative = lit.boolean;
      else if (lit.kind == K::Date || !ParseExactNumber(t, digits, scale, negative)) Mismatch();
      int target = col.type == ColumnType::Currency ? 4 : col.scale;
      __int128 v = RoundTo(digits, scale, target);
      if (col.type == ColumnType::Currency) {
        // A Currency is a signed 64-bit count of ten-thousandths: one more
        // below zero than above (-922337203685477.5808 is its minimum).
        if (negative ? v > -__int128(INT64_MIN) : v > __int128(INT64_MAX)) Overflow();
        out.setCurrency(int64_t(negative ? -v : v));
      } else {
        __int128 limit = 1;
        for (int i = 0; i < col.precision; ++i) limit *= 10;
        if (v >= limit) throw AccessError(kDecimalPrecision, -3759);
        out.setDecimal(negative ? -v : v, col.precision, col.scale);
      }
      return;
    }
    case ColumnType::DateTime: {
      double d;
      if (lit.kind == K::Number) {
        if (!ParseDouble(t, d)) Mismatch();
      } else if (lit.kind == K::Boolean) {
        d = lit.boolean ? -1 : 0;
      } else if (!ParseDateTime(t, d)) {
        double n;
        if (!ParseDouble(t, n)) Mismatch();
        d = n;
      }
      if (d < -657434.0 || d >= 2958466.0) Overflow();  // years 100 .. 9999
      out.setDate(d);
      return;
    }
    case ColumnType::Guid: {
      if (lit.kind != K::Text || !ParseGuid(t, out.guid)) Mismatch();
      out.kind = ValueKind::Guid;
      return;
    }
    case ColumnType::Binary:
    case ColumnType::Ole: {
      auto& bytes = out.setBytes();
      TextToBytes(LiteralAsText(lit), col, jet3, bytes);
      if (col.type == ColumnType::Binary && bytes.size() > col.length) throw AccessError(kFieldTooSmall, -1605);
      return;
    }
    default:
      throw AccessError("Operation is not supported for this type of object.", -3251);
  }
}

}  // namespace accessdb::sql
