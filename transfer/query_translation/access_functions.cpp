// Access's built-in functions in T-SQL (see tsql_writer.h). A function the
// table does not know is a VBA or user function, which a view cannot call:
// the query is then not sent.
#include <cctype>
#include <string>
#include <vector>

#include "transfer/query_translation/tsql_writer.h"

namespace ferrolink::accesssql {
namespace {

// Access's interval strings of DateAdd, DateDiff and DatePart.
const char* DatePartName(const std::string& interval) {
  struct Pair { const char* access; const char* tsql; };
  static const Pair kIntervals[] = {{"yyyy", "year"}, {"q", "quarter"}, {"m", "month"}, {"y", "dayofyear"},
                                    {"d", "day"},     {"w", "weekday"}, {"ww", "week"}, {"h", "hour"},
                                    {"n", "minute"},  {"s", "second"}};
  for (const auto& p : kIntervals)
    if (SameWord(interval, p.access)) return p.tsql;
  return nullptr;
}

// An Access Format text as a .NET format text (what T-SQL's FORMAT takes):
// named formats, and the date letters that differ (m is the month, n the
// minute, and mm after h or before s the minute).
std::string NetFormat(const std::string& f) {
  struct Named { const char* access; const char* net; };
  static const Named kNamed[] = {
      {"General Date", "M/d/yyyy h:mm:ss tt"}, {"Long Date", "dddd, MMMM d, yyyy"}, {"Medium Date", "dd-MMM-yy"},
      {"Short Date", "M/d/yyyy"}, {"Long Time", "h:mm:ss tt"}, {"Medium Time", "hh:mm tt"}, {"Short Time", "HH:mm"},
      {"General Number", "G"}, {"Currency", "C"}, {"Fixed", "0.00"}, {"Standard", "#,##0.00"},
      {"Percent", "0.00%"}, {"Scientific", "0.00E+00"}};
  for (const auto& n : kNamed)
    if (SameWord(f, n.access)) return n.net;
  const bool is_date = f.find_first_of("dDyYhHnN") != std::string::npos ||
                       (f.find_first_of("mM") != std::string::npos && f.find_first_of("0#") == std::string::npos);
  if (!is_date) return f;
  std::string out;
  bool after_hour = false;
  for (size_t i = 0; i < f.size();) {
    const char c = char(std::tolower((unsigned char)f[i]));
    size_t run = 1;
    while (i + run < f.size() && std::tolower((unsigned char)f[i + run]) == c) ++run;
    const std::string letters = f.substr(i, run);
    if (c == 'm') {
      size_t j = i + run;
      while (j < f.size() && !std::isalpha((unsigned char)f[j])) ++j;
      const bool minute = (after_hour || (j < f.size() && std::tolower((unsigned char)f[j]) == 's')) && run <= 2;
      out += minute ? std::string(run, 'm') : std::string(run, 'M');
    } else if (c == 'n') {
      out += std::string(run, 'm');
    } else if (c == 'h') {
      out += std::string(run, 'H');
      after_hour = true;
    } else if (c == 'y' || c == 'd' || c == 's') {
      out += std::string(run, c);
    } else if (SameWord(f.substr(i, 5), "AM/PM")) {
      out += "tt";
      run = 5;
      // with AM/PM the hour counts to twelve
      for (char& ch : out)
        if (ch == 'H') ch = 'h';
    } else {
      out += letters;
    }
    if (c != 'h' && c != 'm' && std::isalpha((unsigned char)c)) after_hour = false;
    i += run;
  }
  return out;
}

}  // namespace

std::string TsqlWriter::call(const Expr& e) {
  std::string fn = e.name;
  if (!fn.empty() && fn.back() == '$') fn.pop_back();
  const size_t n = e.args.size();
  auto is = [&](const char* name) { return SameWord(fn, name); };
  auto arg = [&](size_t i) { return value(*e.args.at(i)); };
  auto args = [&](size_t from = 0) {
    std::string out;
    for (size_t i = from; i < n; ++i) out += (i > from ? ", " : "") + arg(i);
    return out;
  };
  auto need = [&](size_t low, size_t high) {
    if (n < low || n > high) throw SyntaxError("Wrong number of arguments to " + e.name + ".");
  };
  auto one = [&](const std::string& open, const std::string& close) {
    need(1, 1);
    return open + arg(0) + close;
  };
  auto none = [&](const std::string& text) {
    need(0, 0);
    return text;
  };
  auto interval = [&](size_t i) {
    const Expr& x = *e.args.at(i);
    const char* part = x.kind == Expr::Kind::Text ? DatePartName(x.text) : nullptr;
    if (!part) throw Untranslatable(e.name + " with an interval that is not one of Access's written in the query");
    return std::string(part);
  };

  // Aggregates.
  if (is("Count")) return e.star ? "COUNT(*)" : "COUNT(" + std::string(e.text == "DISTINCT" ? "DISTINCT " : "") + args() + ")";
  for (const char* same : {"Sum", "Avg", "Min", "Max"})
    if (is(same)) return std::string(same) + "(" + args() + ")";
  if (is("StDev")) return "STDEV(" + args() + ")";
  if (is("StDevP")) return "STDEVP(" + args() + ")";
  if (is("Var")) return "VAR(" + args() + ")";
  if (is("VarP")) return "VARP(" + args() + ")";
  if (is("First") || is("Last"))
    throw Untranslatable("the aggregate " + e.name + " (a view has no first or last row of a group)");

  // Conditions and Nulls.
  if (is("IIf")) {
    need(3, 3);
    return "CASE WHEN " + predicate(*e.args[0]) + " THEN " + arg(1) + " ELSE " + arg(2) + " END";
  }
  if (is("Switch")) {
    if (n < 2 || n % 2) throw SyntaxError("Wrong number of arguments to Switch.");
    std::string out = "CASE";
    for (size_t i = 0; i < n; i += 2) out += " WHEN " + predicate(*e.args[i]) + " THEN " + arg(i + 1);
    return out + " END";
  }
  if (is("Choose")) {
    need(2, 255);
    return "CHOOSE(" + args() + ")";
  }
  if (is("Nz")) {
    need(1, 2);
    // Without a second argument Access gives an empty value: 0 for a number,
    // "" for a text; ISNULL converts '' to the first argument's type.
    return "ISNULL(" + arg(0) + ", " + (n == 2 ? arg(1) : std::string("''")) + ")";
  }
  if (is("IsNull")) {
    need(1, 1);
    return "CASE WHEN " + predicate(e) + " THEN 1 ELSE 0 END";
  }
  if (is("IsNumeric")) {
    need(1, 1);
    return "ISNUMERIC(" + arg(0) + ")";
  }

  // Text.
  if (is("Len")) {
    need(1, 1);
    // LEN leaves out trailing blanks, Access's Len counts them.
    return "LEN(REPLACE(" + arg(0) + ", N' ', N'_'))";
  }
  if (is("Mid")) {
    need(2, 3);
    return "SUBSTRING(" + arg(0) + ", " + arg(1) + ", " + (n == 3 ? arg(2) : std::string("2147483647")) + ")";
  }
  if (is("Left") || is("Right")) {
    need(2, 2);
    return (is("Left") ? "LEFT(" : "RIGHT(") + args() + ")";
  }
  if (is("InStr")) {
    need(2, 4);
    // InStr([start,] text, sought[, compare]); CHARINDEX(sought, text[, start]).
    if (n == 2) return "CHARINDEX(" + arg(1) + ", " + arg(0) + ")";
    return "CHARINDEX(" + arg(2) + ", " + arg(1) + ", " + arg(0) + ")";
  }
  if (is("InStrRev")) {
    need(2, 2);
    const std::string text = arg(0), sought = arg(1);
    return "CASE WHEN CHARINDEX(" + sought + ", " + text + ") = 0 THEN 0 ELSE LEN(REPLACE(" + text +
           ", N' ', N'_')) - CHARINDEX(REVERSE(" + sought + "), REVERSE(" + text + ")) - LEN(REPLACE(" + sought +
           ", N' ', N'_')) + 2 END";
  }
  if (is("UCase")) return one("UPPER(", ")");
  if (is("LCase")) return one("LOWER(", ")");
  if (is("Trim")) return one("LTRIM(RTRIM(", "))");
  if (is("LTrim")) return one("LTRIM(", ")");
  if (is("RTrim")) return one("RTRIM(", ")");
  if (is("Space")) return one("SPACE(", ")");
  if (is("String")) {
    need(2, 2);
    const Expr& c = *e.args[1];
    const std::string character =
        c.kind == Expr::Kind::Number ? "NCHAR(" + c.text + ")" : "LEFT(" + arg(1) + ", 1)";
    return "REPLICATE(" + character + ", " + arg(0) + ")";
  }
  if (is("Replace")) {
    need(3, 3);
    return "REPLACE(" + args() + ")";
  }
  if (is("StrReverse")) return one("REVERSE(", ")");
  if (is("Chr") || is("ChrW")) return one("NCHAR(", ")");
  if (is("Asc") || is("AscW")) return one("UNICODE(", ")");
  if (is("Val")) {
    need(1, 1);
    return "ISNULL(TRY_CAST(LTRIM(RTRIM(" + arg(0) + ")) AS FLOAT), 0)";
  }
  if (is("Str")) {
    need(1, 1);
    // Str leaves a blank where a positive number's sign would be.
    const std::string x = arg(0);
    return "CONCAT(CASE WHEN " + x + " >= 0 THEN N' ' END, " + x + ")";
  }
  if (is("Format")) {
    need(1, 2);
    if (n == 1) return "CONVERT(NVARCHAR(4000), " + arg(0) + ")";
    const Expr& f = *e.args[1];
    if (f.kind != Expr::Kind::Text) throw Untranslatable("Format with a format that is not written in the query");
    return "FORMAT(" + arg(0) + ", " + UnicodeLiteral(NetFormat(f.text)) + ")";
  }

  // Conversions.
  if (is("CStr")) return one("CONVERT(NVARCHAR(4000), ", ")");
  if (is("CInt")) return one("CAST(ROUND(", ", 0) AS SMALLINT)");
  if (is("CLng")) return one("CAST(ROUND(", ", 0) AS INT)");
  if (is("CByte")) return one("CAST(ROUND(", ", 0) AS TINYINT)");
  if (is("CSng")) return one("CAST(", " AS REAL)");
  if (is("CDbl")) return one("CAST(", " AS FLOAT)");
  if (is("CCur")) return one("CAST(", " AS MONEY)");
  if (is("CDec")) return one("CAST(", " AS DECIMAL(28, 10))");
  if (is("CDate") || is("DateValue") || is("TimeValue")) {
    need(1, 1);
    if (is("DateValue")) return "CAST(CAST(" + arg(0) + " AS DATE) AS DATETIME2)";
    if (is("TimeValue")) return "CAST(CONCAT('1899-12-30 ', CAST(CAST(" + arg(0) + " AS TIME) AS NVARCHAR(16))) AS DATETIME2)";
    return "CAST(" + arg(0) + " AS DATETIME2)";
  }
  if (is("CBool")) {
    need(1, 1);
    return "CASE WHEN " + predicate(*e.args[0]) + " THEN 1 ELSE 0 END";
  }

  // Numbers.
  if (is("Int")) return one("FLOOR(", ")");
  if (is("Fix")) return one("ROUND(", ", 0, 1)");
  if (is("Abs")) return one("ABS(", ")");
  if (is("Sgn")) return one("SIGN(", ")");
  if (is("Sqr")) return one("SQRT(", ")");
  if (is("Exp")) return one("EXP(", ")");
  if (is("Log")) return one("LOG(", ")");
  if (is("Round")) {
    need(1, 2);
    return "ROUND(" + arg(0) + ", " + (n == 2 ? arg(1) : std::string("0")) + ")";
  }

  // Dates.
  if (is("Now")) return none("GETDATE()");
  if (is("Date")) return none("CAST(CAST(GETDATE() AS DATE) AS DATETIME2)");
  if (is("Time")) return none("CAST(CONCAT('1899-12-30 ', CAST(CAST(GETDATE() AS TIME) AS NVARCHAR(16))) AS DATETIME2)");
  for (const char* same : {"Year", "Month", "Day"})
    if (is(same)) return one(std::string(same) + "(", ")");
  if (is("Hour")) return one("DATEPART(hour, ", ")");
  if (is("Minute")) return one("DATEPART(minute, ", ")");
  if (is("Second")) return one("DATEPART(second, ", ")");
  if (is("Weekday")) {
    need(1, 2);
    // Sunday is 1 whatever the server's first day of the week; Access's
    // second argument names another first day.
    const std::string sunday_one = "((DATEPART(weekday, " + arg(0) + ") + @@DATEFIRST - 1) % 7 + 1)";
    if (n == 1) return sunday_one;
    return "((" + sunday_one + " - " + arg(1) + " + 7) % 7 + 1)";
  }
  if (is("DateAdd")) {
    need(3, 3);
    return "DATEADD(" + interval(0) + ", " + arg(1) + ", " + arg(2) + ")";
  }
  if (is("DateDiff")) {
    need(3, 5);
    return "DATEDIFF(" + interval(0) + ", " + arg(1) + ", " + arg(2) + ")";
  }
  if (is("DatePart")) {
    need(2, 4);
    return "DATEPART(" + interval(0) + ", " + arg(1) + ")";
  }
  if (is("DateSerial")) {
    need(3, 3);
    // Access carries over months and days out of range (month 13 is January
    // of the next year); DATEFROMPARTS would refuse them.
    return "DATEADD(day, " + arg(2) + " - 1, DATEADD(month, " + arg(1) + " - 1, CAST(DATEFROMPARTS(" + arg(0) +
           ", 1, 1) AS DATETIME2)))";
  }
  if (is("TimeSerial")) {
    need(3, 3);
    return "DATEADD(second, " + arg(0) + " * 3600 + " + arg(1) + " * 60 + " + arg(2) + ", CAST('1899-12-30' AS DATETIME2))";
  }

  throw Untranslatable("the function " + e.name + " (a VBA or user-defined function)");
}


}  // namespace ferrolink::accesssql
