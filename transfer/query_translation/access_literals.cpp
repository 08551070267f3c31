// Access's literals in T-SQL form: names, texts, #dates# and Like patterns
// (see tsql_writer.h).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer/query_translation/tsql_writer.h"

namespace ferrolink::accesssql {
namespace {

int MonthFromName(const std::string& word) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (SameWord(word.substr(0, 3), kMonths[m])) return m + 1;
  return 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Splits "1/31/2024 10:00:00 PM" into its numbers and words.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (char c : text) {
    if (std::isalnum((unsigned char)c)) {
      if (!cur.empty() && bool(std::isdigit((unsigned char)cur.back())) != bool(std::isdigit((unsigned char)c))) flush();
      cur += c;
    } else {
      flush();
      if (c == ':' || c == '/' || c == '-' || c == '.') out.push_back(std::string(1, c));
    }
  }
  flush();
  return out;
}

bool IsNumber(const std::string& s) { return !s.empty() && std::isdigit((unsigned char)s[0]); }

}  // namespace

std::string Bracket(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

std::string UnicodeLiteral(const std::string& text) {
  std::string out = "N'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string DateLiteral(const std::string& access_date) {
  const auto bad = [&] { return SyntaxError("Not a valid date: #" + access_date + "#."); };
  const std::vector<std::string> p = Pieces(access_date);
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  size_t i = 0;
  // The date part: m/d/y (US order, as Access stores it), y-m-d, or d-Mon-y.
  if (p.size() >= 5 && p[1] != ":" && (p[1] == "/" || p[1] == "-" || p[1] == ".")) {
    const std::string& a = p[0];
    const std::string& b = p[2];
    const std::string& c = p[4];
    int y, m, d;
    if (IsNumber(a) && a.size() == 4) {
      y = std::stoi(a), m = IsNumber(b) ? std::stoi(b) : MonthFromName(b), d = std::stoi(c);
    } else if (IsNumber(a) && !IsNumber(b)) {
      d = std::stoi(a), m = MonthFromName(b), y = IsNumber(c) ? std::stoi(c) : -1;
    } else if (IsNumber(a) && IsNumber(b) && IsNumber(c)) {
      m = std::stoi(a), d = std::stoi(b), y = std::stoi(c);
      // Access reads a first number over 12 as the day.
      if (m > 12 && d <= 12) std::swap(m, d);
    } else {
      throw bad();
    }
    if (y < 0 || !IsNumber(c)) throw bad();
    if (c.size() <= 2 && !(IsNumber(a) && a.size() == 4)) y += y < 30 ? 2000 : 1900;  // Access's two-digit years
    if (m < 1 || m > 12 || y < 100 || y > 9999 || d < 1 || d > DaysInMonth(y, m)) throw bad();
    year = y, month = m, day = d;
    i = 5;
  }
  // The time part: h:mm[:ss] [AM|PM].
  if (i < p.size()) {
    if (i + 2 >= p.size() || p[i + 1] != ":" || !IsNumber(p[i]) || !IsNumber(p[i + 2])) throw bad();
    hour = std::stoi(p[i]), minute = std::stoi(p[i + 2]);
    i += 3;
    if (i + 1 < p.size() && p[i] == ":" && IsNumber(p[i + 1])) second = std::stoi(p[i + 1]), i += 2;
    if (i < p.size() && (SameWord(p[i], "AM") || SameWord(p[i], "PM"))) {
      if (hour < 1 || hour > 12) throw bad();
      hour = hour % 12 + (SameWord(p[i], "PM") ? 12 : 0);
      ++i;
    }
    if (i != p.size() || hour > 23 || minute > 59 || second > 59) throw bad();
  }
  char text[64];
  std::snprintf(text, sizeof text, "CAST('%04d-%02d-%02dT%02d:%02d:%02d' AS DATETIME2)", year, month, day, hour,
                minute, second);
  return text;
}

std::string LikePattern(const std::string& access_pattern) {
  std::string out;
  bool in_set = false;
  for (size_t i = 0; i < access_pattern.size(); ++i) {
    const char c = access_pattern[i];
    if (in_set) {
      if (c == ']') in_set = false;
      out += c;
      continue;
    }
    switch (c) {
      case '*': out += '%'; break;
      case '?': out += '_'; break;
      case '#': out += "[0-9]"; break;
      case '%': out += "[%]"; break;
      case '_': out += "[_]"; break;
      case '[':
        in_set = true;
        out += '[';
        if (i + 1 < access_pattern.size() && access_pattern[i + 1] == '!') {
          out += '^';
          ++i;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace ferrolink::accesssql
