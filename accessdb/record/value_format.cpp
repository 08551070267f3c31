// Value helpers declared in accessdb/value.h: OLE date arithmetic and the
// text form the tool and the tests use.
//
// Layer: record (values are what rows decode into).
#include <charconv>
#include <cmath>
#include <cstdio>

#include "accessdb/value.h"

namespace accessdb {

namespace {

// Civil date of a day count from 1899-12-30 (proleptic Gregorian).
void CivilFromOleDays(int64_t days, int32_t* y, uint8_t* m, uint8_t* d) {
  int64_t z = days - 25569 + 719468;  // 1899-12-30 is 25569 days before 1970-01-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  *y = int32_t(int64_t(yoe) + era * 400 + (mm <= 2));
  *m = uint8_t(mm);
  *d = uint8_t(dd);
}

ExtendedDate Split(double ole, int64_t units_per_day) {
  if (!std::isfinite(ole)) ole = 0;
  if (ole > 3e6) ole = 3e6;
  if (ole < -3e6) ole = -3e6;
  int64_t days = int64_t(std::trunc(ole));
  double frac = std::fabs(ole - double(days));
  int64_t units = std::llround(frac * double(units_per_day));
  if (units >= units_per_day) {  // rounding reached midnight of the next day
    units -= units_per_day;
    days += 1;
  }
  ExtendedDate e;
  CivilFromOleDays(days, &e.year, &e.month, &e.day);
  const int64_t per_sec = units_per_day / 86400;
  const int64_t secs = units / per_sec;
  e.hour = uint8_t(secs / 3600);
  e.minute = uint8_t(secs / 60 % 60);
  e.second = uint8_t(secs % 60);
  e.nanosecond = uint32_t((units % per_sec) * (1000000000 / per_sec));
  return e;
}

}  // namespace

ExtendedDate OleDateToCalendar(double ole_days) { return Split(ole_days, 86400); }
ExtendedDate OleDateToCalendarMillis(double ole_days) { return Split(ole_days, 86400000); }

std::string FormatScaled(__int128 unscaled, int scale) {
  const bool neg = unscaled < 0;
  unsigned __int128 v = neg ? (unsigned __int128)(-(unscaled + 1)) + 1 : (unsigned __int128)unscaled;
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  if (scale > 0) {
    if (digits.size() <= size_t(scale)) digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(scale), ".");
  }
  return neg ? "-" + digits : digits;
}

std::string FormatValue(const Value& v) {
  char buf[64];
  switch (v.kind) {
    case ValueKind::Null: return {};
    case ValueKind::Bool: return v.boolean ? "1" : "0";
    case ValueKind::Int: return std::to_string(v.integer);
    case ValueKind::Double: {
      auto r = v.single ? std::to_chars(buf, buf + sizeof buf, float(v.real))
                        : std::to_chars(buf, buf + sizeof buf, v.real);
      return std::string(buf, r.ptr);
    }
    case ValueKind::Text: return v.text;
    case ValueKind::Bytes: {
      static const char* hex = "0123456789ABCDEF";
      std::string s;
      s.reserve(v.bytes.size() * 2);
      for (uint8_t b : v.bytes) { s.push_back(hex[b >> 4]); s.push_back(hex[b & 15]); }
      return s;
    }
    case ValueKind::Decimal:
    case ValueKind::Currency: return FormatScaled(v.unscaled, v.scale);
    case ValueKind::Date: {
      ExtendedDate e = OleDateToCalendar(v.real);
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", e.year, e.month, e.day, e.hour, e.minute, e.second);
      return buf;
    }
    case ValueKind::ExtDate: {
      const ExtendedDate& e = v.ext_date;
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", e.year, e.month, e.day, e.hour, e.minute, e.second);
      std::string s = buf;
      if (e.nanosecond) {
        std::snprintf(buf, sizeof buf, ".%07u", e.nanosecond / 100);
        s += buf;
        while (s.back() == '0') s.pop_back();
      }
      return s;
    }
    case ValueKind::Guid: {
      const auto& g = v.guid;
      std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                    g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
      return buf;
    }
  }
  return {};
}

}  // namespace accessdb
