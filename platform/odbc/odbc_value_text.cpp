// ODBC back end, value text forms (see the header).
#include "platform/odbc/odbc_value_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace ferrolink::data::odbc {

namespace {

int DigitCount(unsigned __int128 v) {
  int n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

constexpr unsigned __int128 Pow10(int n) {
  unsigned __int128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Fraction digits of a nanosecond count, trailing zeros removed ("" for 0).
std::string FractionDigits(uint32_t nanosecond) {
  if (nanosecond == 0) return {};
  char b[16];
  std::snprintf(b, sizeof b, "%09u", nanosecond);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

}  // namespace

std::optional<Decimal> ParseDecimal(const std::string& text, int scale, int min_precision) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string integer, fraction;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) integer += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) fraction += text[i++];
  }
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i != text.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  bool round_up = false;
  if (static_cast<int>(fraction.size()) > scale) {
    round_up = fraction[static_cast<size_t>(scale)] >= '5';
    fraction.resize(static_cast<size_t>(scale));
  }
  fraction.append(static_cast<size_t>(scale) - fraction.size(), '0');
  std::string digits = integer + fraction;
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (digits.size() > 38) return std::nullopt;
  unsigned __int128 v = 0;
  for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  if (round_up) ++v;
  if (v >= Pow10(38)) return std::nullopt;
  Decimal d;
  d.unscaled = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
  d.scale = static_cast<uint8_t>(scale);
  d.precision = static_cast<uint8_t>(std::max({DigitCount(v), scale, min_precision}));
  if (d.precision > 38) d.precision = 38;
  return d;
}

std::string DecimalText(const Decimal& d) {
  const bool negative = d.unscaled < 0;
  unsigned __int128 v = negative ? static_cast<unsigned __int128>(-(d.unscaled + 1)) + 1
                                 : static_cast<unsigned __int128>(d.unscaled);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  if (d.scale > 0) {
    if (digits.size() <= d.scale) digits.insert(0, d.scale - digits.size() + 1, '0');
    digits.insert(digits.size() - d.scale, ".");
  }
  return negative ? "-" + digits : digits;
}

std::string DoubleText(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v);
  std::string s(b, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::optional<DateTime> ParseTimeOfDay(const std::string& text) {
  unsigned h = 0, m = 0, s = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u%n", &h, &m, &s, &consumed) != 3) return std::nullopt;
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  DateTime t;  // 1899-12-30, ADO's day for a bare time
  t.hour = static_cast<uint8_t>(h), t.minute = static_cast<uint8_t>(m), t.second = static_cast<uint8_t>(s);
  size_t i = static_cast<size_t>(consumed);
  if (i < text.size() && text[i] == '.') {
    ++i;
    uint32_t ns = 0;
    int digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (digits < 9) ns = ns * 10 + static_cast<uint32_t>(text[i] - '0'), ++digits;
      ++i;
    }
    while (digits < 9) ns *= 10, ++digits;
    t.nanosecond = ns;
  }
  return t;
}

std::string DateTimeText(const DateTime& t) {
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string s = b;
  const std::string f = FractionDigits(t.nanosecond);
  if (!f.empty()) s += "." + f;
  return s;
}

std::string DateTimeIsoText(const DateTime& t, bool with_offset) {
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02u:%02u:%02u.%07u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.nanosecond / 100);
  std::string s = b;
  if (with_offset) {
    const int off = t.offset_minutes;
    const int a = off < 0 ? -off : off;
    s += (off < 0 ? "-" : "+") + TwoDigits(a / 60) + ":" + TwoDigits(a % 60);
  }
  return s;
}

std::optional<Guid> ParseGuid(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c == '-' || c == '{' || c == '}' || std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex += c;
  }
  if (hex.size() != 32) return std::nullopt;
  Guid g;
  for (size_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return g;
}

std::string GuidText(const Guid& g) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[g.bytes[i] >> 4];
    s += kHex[g.bytes[i] & 15];
  }
  return s;
}

std::string HexText(const Bytes& b) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t c : b) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

std::string ValueAsText(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return DoubleText(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Bytes& b) const { return HexText(b); }
    std::string operator()(const Decimal& d) const { return DecimalText(d); }
    std::string operator()(const DateTime& t) const { return DateTimeText(t); }
    std::string operator()(const Guid& g) const { return "{" + GuidText(g) + "}"; }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace ferrolink::data::odbc
