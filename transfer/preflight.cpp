// The pre-flight check (see preflight.h).
#include "transfer/preflight.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "connect/connection_text.h"
#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/sql_text.h"
#include "shell/kit/utf8_text.h"
#include "transfer/verification.h"

namespace ferrolink {
namespace {

constexpr int kExamples = 3;

data::DateTime Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  data::DateTime t;
  t.year = year;
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  t.nanosecond = 0;
  return t;
}

// Orders two points in time by their fields, the zone offset aside.
int Compare(const data::DateTime& a, const data::DateTime& b) {
  const auto key = [](const data::DateTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanosecond);
  };
  return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

QString DateText(const data::DateTime& t) {
  char buffer[48];
  if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.nanosecond == 0)
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.year, t.month, t.day);
  else
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  return QString::fromLatin1(buffer);
}

void Range(ColumnLimits& l, const char* min, const char* max) {
  l.has_range = true;
  l.min_text = QString::fromLatin1(min);
  l.max_text = QString::fromLatin1(max);
  l.min = std::strtold(min, nullptr);
  l.max = std::strtold(max, nullptr);
}

void Dates(ColumnLimits& l, data::DateTime first, data::DateTime last) {
  l.has_dates = true;
  l.first_date = first;
  l.last_date = last;
}

// The value as a number, when it is one.
std::optional<long double> NumberOf(const data::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<long double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return static_cast<long double>(*d);
  if (const auto* x = std::get_if<data::Decimal>(&v)) {
    long double n = static_cast<long double>(x->unscaled);
    for (int s = 0; s < x->scale; ++s) n /= 10;
    return n;
  }
  return std::nullopt;
}

// Decimals a number needs to be written exactly (0.1 as a double: 1).
int ScaleOf(const data::Value& v) {
  if (const auto* x = std::get_if<data::Decimal>(&v)) {
    __int128 u = x->unscaled;
    int scale = x->scale;
    while (scale > 0 && u % 10 == 0) {
      u /= 10;
      --scale;
    }
    return scale;
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return 0;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
    const std::string text(buffer, r.ptr);
    const size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    const size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    return std::max(0, decimals - exponent);
  }
  return 0;
}

int64_t CharactersOf(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;  // trailing blanks are dropped, not refused
  int64_t n = 0;
  for (size_t i = 0; i < end; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

QString Plural(int64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 ").arg(n) + QString::fromLatin1(n == 1 ? one : many);
}

QString Problem(Offence o, const ColumnLimits& l, int64_t n) {
  switch (o) {
    case Offence::Null:
      return Plural(n, "empty value (Null)", "empty values (Null)") + QStringLiteral(", which the column cannot hold");
    case Offence::Date:
      return Plural(n, "date", "dates") + QStringLiteral(" outside ") + DateText(l.first_date) + QStringLiteral(" to ") +
             DateText(l.last_date);
    case Offence::Text:
      return Plural(n, "text", "texts") + QStringLiteral(" longer than %1 characters").arg(l.max_chars);
    case Offence::Bytes:
      return Plural(n, "value", "values") + QStringLiteral(" longer than %1 bytes").arg(l.max_bytes);
    case Offence::Range:
      return Plural(n, "number", "numbers") + QStringLiteral(" outside ") + l.min_text + QStringLiteral(" to ") +
             l.max_text;
    case Offence::Digits:
      return Plural(n, "number", "numbers") +
             QStringLiteral(" with more than %1 digits before the decimal point").arg(l.max_integer_digits);
    case Offence::Scale:
      return Plural(n, "number", "numbers") + (l.max_scale == 0 ? QStringLiteral(" with decimals")
                                                                : QStringLiteral(" with more than %1 decimals")
                                                                      .arg(l.max_scale));
  }
  return QString();
}

// A value as an example shows it.
QString ExampleText(const data::Value& v) {
  if (std::holds_alternative<data::Null>(v)) return QStringLiteral("Null");
  if (const auto* t = std::get_if<data::DateTime>(&v)) return DateText(*t);
  if (const auto* s = std::get_if<std::string>(&v)) {
    QString text = FromUtf8(*s);
    if (text.size() > 40) text = text.left(37) + QStringLiteral("... (%1 characters)").arg(CharactersOf(*s));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
  }
  if (const auto* b = std::get_if<data::Bytes>(&v)) return QStringLiteral("%1 bytes").arg(b->size());
  const std::string normal = NormalisedValue(v);
  return FromUtf8(normal.size() > 2 && normal[1] == ':' ? normal.substr(2) : normal);
}

bool IsDateType(int16_t t) {
  using namespace data::ado;
  return t == kDate || t == kDBDate || t == kDBTimeStamp || t == 64 /* adFileTime */;
}
bool IsTextType(int16_t t) {
  using namespace data::ado;
  return t == kChar || t == kWChar || t == kVarChar || t == kVarWChar || t == kLongVarChar || t == kLongVarWChar ||
         t == kBSTR;
}
bool IsLongText(int16_t t) { return t == data::ado::kLongVarChar || t == data::ado::kLongVarWChar; }
bool IsBinaryType(int16_t t) {
  using namespace data::ado;
  return t == kBinary || t == kVarBinary || t == kLongVarBinary;
}

// The range of a source integer type; none for other types.
std::optional<std::pair<long double, long double>> IntegerRange(int16_t t) {
  using namespace data::ado;
  switch (t) {
    case kBoolean: return std::pair<long double, long double>{-1, 1};
    case kTinyInt: return std::pair<long double, long double>{-128, 127};
    case kUnsignedTinyInt: return std::pair<long double, long double>{0, 255};
    case kSmallInt: return std::pair<long double, long double>{-32768, 32767};
    case kInteger: return std::pair<long double, long double>{-2147483648.0L, 2147483647.0L};
    case kBigInt: return std::pair<long double, long double>{-9223372036854775808.0L, 9223372036854775807.0L};
    default: return std::nullopt;
  }
}
bool IsNumberType(int16_t t) {
  using namespace data::ado;
  return IntegerRange(t) || t == kSingle || t == kDouble || t == kCurrency || t == kDecimal || t == kNumeric ||
         t == 139 /* adVarNumeric */;
}

// Integer digits and decimals a source type may bring; -1 when unbounded or unknown.
std::pair<int, int> SourceDigits(const data::Field& f) {
  using namespace data::ado;
  if (f.type == kBoolean || f.type == kTinyInt || f.type == kUnsignedTinyInt) return {3, 0};
  if (f.type == kSmallInt) return {5, 0};
  if (f.type == kInteger) return {10, 0};
  if (f.type == kBigInt) return {19, 0};
  if (f.type == kCurrency) return {15, 4};
  if ((f.type == kDecimal || f.type == kNumeric) && f.precision > 0)
    return {f.precision - f.numeric_scale, f.numeric_scale};
  return {-1, -1};
}

// The first day a SQL Server date column can hold, told by its width: a
// datetime (23 characters) starts in 1753, a smalldatetime (16) in 1900;
// year 1 for the others.
int FirstYearOnSqlServer(const data::Field& f) {
  if (f.type != data::ado::kDBTimeStamp) return 1;
  if (f.defined_size == 23) return 1753;
  if (f.defined_size == 16) return 1900;
  return 1;
}

// The problems worth testing for one source field going into `limits`.
std::vector<Offence> OffencesFor(const data::Field& f, const ColumnLimits& l, bool sql_server_source) {
  std::vector<Offence> out;
  if (l.null_refused && f.nullable) out.push_back(Offence::Null);
  // A date type that starts after the target's first day needs no look
  // unless the target also ends early (smalldatetime).
  const bool dates_fit = sql_server_source && l.last_date.year == 9999 && l.first_date.month == 1 &&
                         l.first_date.day == 1 && FirstYearOnSqlServer(f) >= l.first_date.year;
  if (l.has_dates && IsDateType(f.type) && !dates_fit) out.push_back(Offence::Date);
  if (l.max_chars >= 0 && IsTextType(f.type) && (IsLongText(f.type) || f.defined_size <= 0 || f.defined_size > l.max_chars))
    out.push_back(Offence::Text);
  if (l.max_bytes >= 0 && IsBinaryType(f.type) && (f.defined_size <= 0 || f.defined_size > l.max_bytes))
    out.push_back(Offence::Bytes);
  if (IsNumberType(f.type)) {
    const auto range = IntegerRange(f.type);
    if (l.has_range && !(range && range->first >= l.min && range->second <= l.max)) out.push_back(Offence::Range);
    const auto [digits, decimals] = SourceDigits(f);
    if (l.max_integer_digits >= 0 && (digits < 0 || digits > l.max_integer_digits)) out.push_back(Offence::Digits);
    if (l.max_scale >= 0 && (decimals < 0 || decimals > l.max_scale)) out.push_back(Offence::Scale);
  }
  return out;
}

QString PowerOfTen(int n) { return QStringLiteral("1") + QString(n, QLatin1Char('0')); }

// The T-SQL condition that is true for an offending value of `column`.
QString OffenceCondition(Offence o, const ColumnLimits& l, const data::Field& f, const QString& column) {
  switch (o) {
    case Offence::Null:
      return column + QStringLiteral(" IS NULL");
    case Offence::Date: {
      // YEAR() works on every date type; a literal before 1753 does not
      // convert to DATETIME.
      QStringList parts;
      const bool first_of_year = l.first_date.month == 1 && l.first_date.day == 1 && l.first_date.hour == 0;
      parts << (first_of_year ? QStringLiteral("YEAR(%1) < %2").arg(column).arg(l.first_date.year)
                              : column + QStringLiteral(" < '") + DateText(l.first_date) + QLatin1Char('\''));
      if (l.last_date.year < 9999) parts << column + QStringLiteral(" > '") + DateText(l.last_date) + QLatin1Char('\'');
      return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    case Offence::Text:
      return QStringLiteral("LEN(%1) > %2")
          .arg(IsLongText(f.type) ? QStringLiteral("CAST(%1 AS NVARCHAR(MAX))").arg(column) : column)
          .arg(l.max_chars);
    case Offence::Bytes:
      return QStringLiteral("DATALENGTH(%1) > %2").arg(column).arg(l.max_bytes);
    case Offence::Range:
      return QStringLiteral("(%1 < %2 OR %1 > %3)").arg(column, l.min_text, l.max_text);
    case Offence::Digits:
      return QStringLiteral("ABS(%1) >= %2").arg(column, PowerOfTen(l.max_integer_digits));
    case Offence::Scale:
      return QStringLiteral("%1 <> ROUND(%1, %2)").arg(column).arg(l.max_scale);
  }
  return QString();
}

// A check: source field `field` against target limits, for one problem.
struct Check {
  int field;
  ColumnLimits limits;
  PreflightFinding finding;
};

QString RowKey(const data::Recordset& rs, int field, int64_t row_number) {
  QString key = row_number > 0 ? QStringLiteral("row %1").arg(row_number) : QString();
  if (field != 0 && rs.fieldCount() > 1) {
    const QString first = FromUtf8(rs.field(0).name) + QLatin1Char(' ') + ExampleText(rs.field(0).value);
    key = key.isEmpty() ? first : key + QStringLiteral(" (") + first + QLatin1Char(')');
  }
  return key;
}

// The Access side: one pass through the engine, every value tested here.
void Scan(data::Recordset& rs, std::vector<Check>& checks, const std::atomic<bool>* stop) {
  int64_t row = 0;
  for (; !rs.eof(); rs.moveNext()) {
    if ((row & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) return;
    ++row;
    for (Check& c : checks) {
      const data::Value& v = rs.field(c.field).value;
      if (!Offends(c.finding.offence, c.limits, v)) continue;
      if (++c.finding.count <= kExamples)
        c.finding.samples << RowKey(rs, c.field, row) + QStringLiteral(": ") + ExampleText(v);
    }
  }
}

int64_t CountOf(const data::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* x = std::get_if<data::Decimal>(&v)) return static_cast<int64_t>(x->unscaled);
  return 0;
}

// The SQL Server side: one aggregate query counts every problem, then a
// TOP query per offending problem fetches examples.
void Aggregate(data::Connection& c, const QString& from, const QString& first_column, std::vector<Check>& checks,
               const std::vector<data::Field>& fields) {
  QStringList counts;
  for (const Check& k : checks)
    counts << QStringLiteral("COUNT_BIG(CASE WHEN ") +
                  OffenceCondition(k.finding.offence, k.limits, fields[static_cast<size_t>(k.field)],
                                   QuoteName(FromUtf8(fields[static_cast<size_t>(k.field)].name))) +
                  QStringLiteral(" THEN 1 END)");
  {
    auto rs = c.openRecordset(Utf8(QStringLiteral("SELECT ") + counts.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM ") + from));
    if (!rs->eof())
      for (size_t i = 0; i < checks.size(); ++i) checks[i].finding.count = CountOf(rs->field(static_cast<int>(i)).value);
    rs->close();
  }
  for (Check& k : checks) {
    if (k.finding.count == 0) continue;
    const QString column = QuoteName(FromUtf8(fields[static_cast<size_t>(k.field)].name));
    const bool with_key = k.field != 0;
    auto rs = c.openRecordset(Utf8(QStringLiteral("SELECT TOP %1 ").arg(kExamples) +
                                   (with_key ? first_column + QStringLiteral(", ") : QString()) + column +
                                   QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE ") +
                                   OffenceCondition(k.finding.offence, k.limits, fields[static_cast<size_t>(k.field)],
                                                    column)));
    for (; !rs->eof(); rs->moveNext()) {
      const QString value = ExampleText(rs->field(with_key ? 1 : 0).value);
      k.finding.samples << (with_key ? FromUtf8(rs->field(0).name) + QLatin1Char(' ') + ExampleText(rs->field(0).value) +
                                            QStringLiteral(": ") + value
                                      : value);
    }
    rs->close();
  }
}

}  // namespace

ColumnLimits LimitsOf(const QString& declaration, bool access_target) {
  static const QRegularExpression form(QStringLiteral(
      "^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(?:\\(\\s*([0-9]+|[Mm][Aa][Xx])\\s*(?:,\\s*([0-9]+)\\s*)?\\))?(.*)$"),
      QRegularExpression::DotMatchesEverythingOption);
  ColumnLimits l;
  const QRegularExpressionMatch m = form.match(declaration);
  if (!m.hasMatch()) return l;
  const QString word = m.captured(1).toLower();
  const QString first = m.captured(2);
  const bool max = first.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
  const int size = first.isEmpty() || max ? -1 : first.toInt();
  const int scale = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt();
  static const QRegularExpression not_null(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
  l.null_refused = not_null.match(m.captured(4)).hasMatch();
  auto is = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (word == QLatin1String(w)) return true;
    return false;
  };
  auto exact = [&](int default_precision) {
    const int p = size > 0 ? size : default_precision;
    const int s = scale >= 0 ? scale : 0;
    l.max_integer_digits = p - s;
    l.max_scale = s;
  };
  auto integer = [&](const char* min, const char* max_value) {
    Range(l, min, max_value);
    l.max_scale = 0;
  };
  if (!access_target) {
    if (is({"char", "varchar", "nchar", "nvarchar"})) {
      if (!max) l.max_chars = size > 0 ? size : 1;
    } else if (is({"binary", "varbinary"})) {
      if (!max) l.max_bytes = size > 0 ? size : 1;
    } else if (is({"tinyint"})) {
      integer("0", "255");
    } else if (is({"smallint"})) {
      integer("-32768", "32767");
    } else if (is({"int", "integer"})) {
      integer("-2147483648", "2147483647");
    } else if (is({"bigint"})) {
      integer("-9223372036854775808", "9223372036854775807");
    } else if (is({"decimal", "dec", "numeric"})) {
      exact(18);
    } else if (is({"money"})) {
      Range(l, "-922337203685477.5808", "922337203685477.5807");
      l.max_scale = 4;
    } else if (is({"smallmoney"})) {
      Range(l, "-214748.3648", "214748.3647");
      l.max_scale = 4;
    } else if (is({"real"})) {
      Range(l, "-3.40282347E+38", "3.40282347E+38");
    } else if (is({"datetime"})) {
      Dates(l, Day(1753, 1, 1), Day(9999, 12, 31, 23, 59, 59));
    } else if (is({"smalldatetime"})) {
      Dates(l, Day(1900, 1, 1), Day(2079, 6, 6, 23, 59, 0));
    }
    return l;
  }
  if (is({"text", "varchar", "char", "nvarchar", "nchar", "string"})) {
    l.max_chars = size > 0 ? size : 255;
  } else if (is({"binary", "varbinary"})) {
    l.max_bytes = size > 0 ? size : 255;
  } else if (is({"bit", "yesno", "logical", "boolean"})) {
    l.null_refused = true;  // a Yes/No column has no Null
  } else if (is({"byte", "tinyint"})) {
    integer("0", "255");
  } else if (is({"smallint", "short"})) {
    integer("-32768", "32767");
  } else if (is({"int", "integer", "long"})) {
    integer("-2147483648", "2147483647");
  } else if (is({"bigint"})) {
    integer("-9223372036854775808", "9223372036854775807");
  } else if (is({"numeric", "decimal", "dec"})) {
    exact(18);
  } else if (is({"currency", "money"})) {
    Range(l, "-922337203685477.5808", "922337203685477.5807");
    l.max_scale = 4;
  } else if (is({"real", "single"})) {
    Range(l, "-3.40282347E+38", "3.40282347E+38");
  } else if (is({"datetime", "date", "time", "timestamp"})) {
    Dates(l, Day(100, 1, 1), Day(9999, 12, 31, 23, 59, 59));
  }
  return l;
}

bool Offends(Offence offence, const ColumnLimits& l, const data::Value& v) {
  if (offence == Offence::Null) return l.null_refused && std::holds_alternative<data::Null>(v);
  switch (offence) {
    case Offence::Null: break;
    case Offence::Date: {
      const auto* t = std::get_if<data::DateTime>(&v);
      return t && l.has_dates &&
             (Compare(*t, l.first_date) < 0 || (l.last_date.year < 9999 && Compare(*t, l.last_date) > 0));
    }
    case Offence::Text: {
      const auto* s = std::get_if<std::string>(&v);
      return s && l.max_chars >= 0 && CharactersOf(*s) > l.max_chars;
    }
    case Offence::Bytes: {
      const auto* b = std::get_if<data::Bytes>(&v);
      return b && l.max_bytes >= 0 && static_cast<int64_t>(b->size()) > l.max_bytes;
    }
    case Offence::Range: {
      const auto n = NumberOf(v);
      if (!n || !l.has_range) return false;
      if (const auto* d = std::get_if<double>(&v); d && !std::isfinite(*d)) return true;
      return *n < l.min || *n > l.max;
    }
    case Offence::Digits: {
      const auto n = NumberOf(v);
      return n && l.max_integer_digits >= 0 && std::fabs(*n) >= std::pow(10.0L, l.max_integer_digits);
    }
    case Offence::Scale:
      return NumberOf(v) && l.max_scale >= 0 && ScaleOf(v) > l.max_scale;
  }
  return false;
}

std::vector<TargetColumn> DeclaredColumns(const QString& statement, const QString& opening) {
  std::vector<TargetColumn> out;
  if (!statement.startsWith(opening)) return out;
  qsizetype i = opening.size();
  const qsizetype n = statement.size();
  while (i < n) {
    while (i < n && statement[i].isSpace()) ++i;
    if (i >= n) break;
    const QChar quote = statement[i];
    if (quote != QLatin1Char('[') && quote != QLatin1Char('`')) break;
    const QChar close = quote == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
    QString name;
    for (++i; i < n; ++i) {
      if (statement[i] == close) {
        if (i + 1 < n && statement[i + 1] == close) {
          name += close;
          ++i;
          continue;
        }
        break;
      }
      name += statement[i];
    }
    ++i;  // the closing bracket
    int depth = 0;
    const qsizetype start = i;
    for (; i < n; ++i) {
      const QChar ch = statement[i];
      if (ch == QLatin1Char('(')) ++depth;
      else if (ch == QLatin1Char(')') && depth-- == 0) break;
      else if (ch == QLatin1Char(',') && depth == 0) break;
    }
    out.push_back({name, statement.mid(start, i - start).trimmed()});
    if (i < n && statement[i] == QLatin1Char(',')) {
      ++i;
      continue;
    }
    break;
  }
  return out;
}

std::vector<TargetColumn> MappedColumns(const data::Recordset& source, bool access_target, AccessTarget file) {
  std::vector<TargetColumn> out;
  for (int k = 0; k < source.fieldCount(); ++k) {
    const data::Field& f = source.field(k);
    const QString piece = access_target ? AccessColumnPiece(AdoTypeName(f.type), ShapeOf(f), file)
                                        : SqlServerColumnPiece(AdoTypeName(f.type), ShapeOf(f));
    out.push_back({FromUtf8(f.name), piece.mid(1).chopped(1)});
  }
  return out;
}

bool PreflightReport::clean() const {
  for (const PreflightTable& t : tables)
    if (!t.findings.empty()) return false;
  return true;
}

int64_t PreflightReport::offending() const {
  int64_t n = 0;
  for (const PreflightTable& t : tables)
    for (const PreflightFinding& f : t.findings) n += f.count;
  return n;
}

PreflightTable CheckTable(data::Connection& source, bool sql_server_source, const QString& table, const QString& from,
                          const std::optional<std::vector<TargetColumn>>& targets, AccessTarget file,
                          const std::atomic<bool>* stop) {
  PreflightTable out{table, QString(), {}};
  try {
    // Toward Access when the source is SQL Server.
    const bool access_target = sql_server_source;
    // The server describes the columns without a row to send.
    auto rs = sql_server_source
                  ? source.openRecordset(Utf8(QStringLiteral("SELECT TOP 0 * FROM ") + from))
                  : source.openRecordset(Utf8(QStringLiteral("SELECT * FROM ") + from), data::kCursorForwardOnly,
                                         data::kLockReadOnly);
    std::vector<data::Field> fields;
    for (int k = 0; k < rs->fieldCount(); ++k) fields.push_back(rs->field(k));
    const std::vector<TargetColumn> columns = targets ? *targets : MappedColumns(*rs, access_target, file);
    std::vector<Check> checks;
    for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
      // Columns match by position; when the counts differ, by name.
      const TargetColumn* target = nullptr;
      if (columns.size() == fields.size()) {
        target = &columns[static_cast<size_t>(k)];
      } else {
        for (const TargetColumn& c : columns)
          if (c.name.compare(FromUtf8(fields[static_cast<size_t>(k)].name), Qt::CaseInsensitive) == 0) target = &c;
      }
      if (!target) continue;
      const ColumnLimits limits = LimitsOf(target->declaration, access_target);
      for (Offence o : OffencesFor(fields[static_cast<size_t>(k)], limits, sql_server_source)) {
        PreflightFinding f;
        f.column = FromUtf8(fields[static_cast<size_t>(k)].name);
        f.declaration = target->declaration;
        f.offence = o;
        checks.push_back({k, limits, f});
      }
    }
    if (!checks.empty()) {
      if (sql_server_source) {
        rs->close();
        Aggregate(source, from, fields.empty() ? QString() : QuoteName(FromUtf8(fields[0].name)), checks, fields);
      } else {
        Scan(*rs, checks, stop);
      }
    }
    if (rs->state() != data::kStateClosed) rs->close();
    for (Check& c : checks) {
      if (c.finding.count == 0) continue;
      c.finding.problem = Problem(c.finding.offence, c.limits, c.finding.count);
      out.findings.push_back(c.finding);
    }
  } catch (...) {
    out.error = DescribeException(std::current_exception());
  }
  return out;
}

namespace {

PreflightReport CheckTables(Env& env, const LoginFields& logins, bool from_access,
                            const std::function<void(data::Connection&, AccessTarget, PreflightReport&)>& each) {
  QElapsedTimer timer;
  timer.start();
  PreflightReport report;
  try {
    auto c = env.newConnection();
    c->setCursorLocation(from_access ? data::kCursorServer : data::kCursorClient);
    c->open(from_access ? AccessConnectionText(logins) : SqlServerConnectionText(logins));
    const AccessTarget file =
        from_access ? AccessTarget::Current : AccessTargetOfFile(Utf8(logins.accessSource().path));
    each(*c, file, report);
    c->close();
  } catch (...) {
    report.error = DescribeException(std::current_exception());
  }
  report.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return report;
}

void Keep(PreflightReport& report, PreflightTable table) {
  ++report.tables_checked;
  if (!table.findings.empty() || !table.error.isEmpty()) report.tables.push_back(std::move(table));
}

QString FromClause(bool from_access, const ObjectEntry& entry) {
  return from_access || entry.inDefaultSchema() ? QuoteName(entry.name) : SqlServerObjectName(entry);
}

}  // namespace

PreflightReport CheckSelection(Env& env, const LoginFields& logins, bool from_access, const ObjectList& source,
                               const std::atomic<bool>* stop) {
  return CheckTables(env, logins, from_access, [&](data::Connection& c, AccessTarget file, PreflightReport& report) {
    for (int i = source.count() - 1; i >= 0; --i) {
      if (!source.isSelected(i) || (from_access && EntryKind(&source, i) == kKindView)) continue;
      if (stop && stop->load()) break;
      const ObjectEntry& entry = source.at(i);
      Keep(report, CheckTable(c, !from_access, from_access ? entry.text() : entry.name, FromClause(from_access, entry),
                              std::nullopt, file, stop));
    }
  });
}

PreflightReport CheckDeclaredTable(Env& env, const LoginFields& logins, bool from_access, const ObjectEntry& entry,
                                   const QString& statement, const QString& opening) {
  const std::vector<TargetColumn> columns = DeclaredColumns(statement, opening);
  return CheckTables(env, logins, from_access, [&](data::Connection& c, AccessTarget file, PreflightReport& report) {
    Keep(report, CheckTable(c, !from_access, entry.name, FromClause(from_access, entry), columns, file));
  });
}

QString PreflightText(const PreflightReport& report) {
  QStringList lines;
  if (!report.error.isEmpty()) lines << QStringLiteral("The pre-flight check could not be done: ") + report.error;
  if (!report.clean())
    lines << QStringLiteral("The pre-flight check found %1 that the chosen column types cannot hold:")
                 .arg(Plural(report.offending(), "value", "values"));
  for (const PreflightTable& t : report.tables) {
    if (!t.error.isEmpty()) {
      lines << t.table + QStringLiteral(": could not be checked: ") + t.error;
      continue;
    }
    lines << t.table + QLatin1Char(':');
    for (const PreflightFinding& f : t.findings)
      lines << QStringLiteral("  ") + f.column + QStringLiteral(" (") + f.declaration + QStringLiteral("): ") +
                   f.problem + QStringLiteral(", e.g. ") + f.samples.join(QStringLiteral("; "));
  }
  return lines.join(QStringLiteral("\r\n"));
}

QJsonObject PreflightJson(const PreflightReport& report) {
  QJsonArray tables;
  for (const PreflightTable& t : report.tables) {
    QJsonArray findings;
    for (const PreflightFinding& f : t.findings)
      findings.append(QJsonObject{{"column", f.column},
                                  {"type", f.declaration},
                                  {"problem", f.problem},
                                  {"count", static_cast<qint64>(f.count)},
                                  {"examples", QJsonArray::fromStringList(f.samples)}});
    QJsonObject table{{"name", t.table}, {"findings", findings}};
    if (!t.error.isEmpty()) table["error"] = t.error;
    tables.append(table);
  }
  QJsonObject out{{"clean", report.clean()},
                  {"tables_checked", report.tables_checked},
                  {"values", static_cast<qint64>(report.offending())},
                  {"seconds", report.seconds},
                  {"tables", tables}};
  if (!report.error.isEmpty()) out["error"] = report.error;
  return out;
}

bool ConfirmPreflight(Env& env, const PreflightReport& report) {
  if (report.clean()) return true;
  return env.dialogs().askYesNo(PreflightText(report) + QStringLiteral("\r\n\r\nContinue the transfer?"),
                                QStringLiteral("Pre-flight check"), MessageIcon::Warning);
}

}  // namespace ferrolink
