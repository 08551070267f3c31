// Layer: SQL. Date/time texts to OLE automation dates, in the unambiguous
// forms Access accepts inside a quoted literal (see literal_convert.h).
#include <strings.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "accessdb/sql/literal_convert.h"

namespace accessdb::sql {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

namespace {

bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

int MonthByName(const std::string& w) {
  static const char* kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                 "july",    "august",   "september", "october", "november", "december"};
  if (w.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (::strncasecmp(w.c_str(), kNames[i], w.size()) == 0 && w.size() <= std::string(kNames[i]).size())
      return i + 1;
  return 0;
}

struct Piece {
  bool number;
  std::string text;
  char sep_after;  // the separator that follows ('\0' at the end)
};

std::vector<Piece> Split(const std::string& s) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isdigit(c) || std::isalpha(c)) {
      bool num = std::isdigit(c);
      size_t j = i;
      while (j < s.size() && (num ? std::isdigit(static_cast<unsigned char>(s[j]))
                                  : std::isalpha(static_cast<unsigned char>(s[j]))))
        ++j;
      out.push_back({num, s.substr(i, j - i), '\0'});
      i = j;
    } else {
      if (!out.empty() && out.back().sep_after == '\0') out.back().sep_after = char(c);
      else if (!out.empty() && out.back().sep_after == ' ' && c != ' ') out.back().sep_after = char(c);
      ++i;
    }
  }
  return out;
}

// Parses "H:MM[:SS[.fff]] [AM|PM]" from pieces[at..]; the day fraction.
bool ParseTime(const std::vector<Piece>& p, size_t at, double& fraction) {
  if (at >= p.size() || !p[at].number || p[at].sep_after != ':') return false;
  int h = std::stoi(p[at].text), mi = 0;
  double sec = 0;
  size_t i = at + 1;
  if (i >= p.size() || !p[i].number || p[i].text.size() > 2) return false;
  mi = std::stoi(p[i].text);
  if (p[i].sep_after == ':') {
    ++i;
    if (i >= p.size() || !p[i].number || p[i].text.size() > 2) return false;
    sec = std::stoi(p[i].text);
    if (p[i].sep_after == '.' && i + 1 < p.size() && p[i + 1].number) {
      ++i;
      sec += std::stod("0." + p[i].text);
    }
  }
  ++i;
  if (i < p.size()) {
    if (p[i].number || i + 1 != p.size()) return false;
    const std::string& ap = p[i].text;
    bool pm = ::strcasecmp(ap.c_str(), "PM") == 0 || ::strcasecmp(ap.c_str(), "P") == 0;
    bool am = ::strcasecmp(ap.c_str(), "AM") == 0 || ::strcasecmp(ap.c_str(), "A") == 0;
    if (!pm && !am) return false;
    if (h < 1 || h > 12) return false;
    if (pm && h != 12) h += 12;
    if (am && h == 12) h = 0;
  }
  if (h > 23 || mi > 59 || sec >= 60) return false;
  fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
  return true;
}

int Year(const std::string& text) {
  int y = std::stoi(text);
  if (text.size() <= 2) y += y < 30 ? 2000 : 1900;
  return y;
}

// Parses the date pieces p[0..end); y/m/d out.
bool ParseDate(const std::vector<Piece>& p, size_t end, int& y, int& m, int& d) {
  if (end != 3) return false;
  const Piece &a = p[0], &b = p[1], &c = p[2];
  if (a.number && b.number && c.number) {
    if (a.text.size() == 4) {  // ISO year-month-day
      if (a.sep_after != b.sep_after || (a.sep_after != '-' && a.sep_after != '/')) return false;
      y = std::stoi(a.text), m = std::stoi(b.text), d = std::stoi(c.text);
      return true;
    }
    if (a.text.size() > 2 || b.text.size() > 2 || (c.text.size() != 4 && c.text.size() > 2)) return false;
    if (a.sep_after != b.sep_after || (a.sep_after != '/' && a.sep_after != '-')) return false;
    m = std::stoi(a.text), d = std::stoi(b.text), y = Year(c.text);
    if (m > 12 && d <= 12) std::swap(m, d);  // 13/1/2024 can only be the 13th of January
    return true;
  }
  if (a.number && !b.number && c.number) {  // 1-Mar-2024, 1 March 2024
    m = MonthByName(b.text), d = std::stoi(a.text), y = Year(c.text);
    if (a.text.size() == 4) {  // 2024-Mar-01
      y = std::stoi(a.text), d = std::stoi(c.text);
    }
    return m != 0;
  }
  if (!a.number && b.number && c.number) {  // March 1, 2024
    m = MonthByName(a.text), d = std::stoi(b.text), y = Year(c.text);
    return m != 0;
  }
  return false;
}

}  // namespace

bool ParseDateTime(const std::string& raw, double& ole_days) {
  std::string s = raw;
  // ISO 8601 joins date and time with "T" and may end with "Z".
  for (size_t i = 1; i + 1 < s.size(); ++i)
    if ((s[i] == 'T' || s[i] == 't') && std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 1])))
      s[i] = ' ';
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z') && s.size() > 1 &&
      std::isdigit(static_cast<unsigned char>(s[s.size() - 2])))
    s.pop_back();
  std::vector<Piece> p = Split(s);
  if (p.empty()) return false;
  try {
    size_t time_at = p.size();
    for (size_t i = 0; i < p.size(); ++i)
      if (p[i].number && p[i].sep_after == ':') {
        time_at = i;
        break;
      }
    double fraction = 0;
    if (time_at < p.size() && !ParseTime(p, time_at, fraction)) return false;
    if (time_at == 0) {
      ole_days = fraction;
      return true;
    }
    int y, m, d;
    if (!ParseDate(p, time_at, y, m, d) || !ValidDate(y, m, d)) return false;
    double days = double(DaysFromCivil(y, unsigned(m), unsigned(d)) - DaysFromCivil(1899, 12, 30));
    // Before 1899-12-30 the fraction still counts forward from midnight.
    ole_days = days < 0 ? days - fraction : days + fraction;
    return true;
  } catch (...) {
    return false;  // a number too long for stoi
  }
}

}  // namespace accessdb::sql
