// Data type names, the acceptance rule and the help texts (see type_lists.h).
#include "customize/type_lists.h"

#include <QRegularExpression>
#include <vector>

namespace ferrolink {

const QStringList& SqlServerTypeNames() {
  static const QStringList names{
      "bigint",        "Binary (50)", "Bit",           "Char (10)",    "DateTime",         "decimal(18, 0)",
      "Float",         "Image",       "int",           "Money",        "nchar (10)",       "ntext",
      "numeric(18, 0)", "nvarchar (50)", "Real",        "smalldatetime", "SmallInt",        "smallmoney",
      "sql_variant",   "Text",        "TimeStamp",     "tinyint",      "uniqueidentifier", "VarBinary (50)",
      "VarChar (50)",  "xml"};
  return names;
}

const QStringList& AccessTypeNames() {
  static const QStringList names{"Text",     "Memo",     "Bit",     "DateTime",    "int",      "numeric(18, 0)",
                                 "SmallInt", "tinyint",  "VarChar (50)", "Currency", "Double", "LongBinary"};
  return names;
}

namespace {

// What a type word takes in parentheses, and the range of each number.
enum class Arguments { None, Size, SizeOrMax, PrecisionScale };

struct TypeWord {
  const char* word;
  Arguments arguments;
  int max_size;  // largest size or precision (the smallest is 1, 0 for the fractional-second types)
};

// SQL Server's own type names, those of current versions included.
const std::vector<TypeWord>& SqlServerWords() {
  static const std::vector<TypeWord> words{
      {"bigint", Arguments::None, 0},          {"binary", Arguments::Size, 8000},
      {"bit", Arguments::None, 0},             {"char", Arguments::Size, 8000},
      {"date", Arguments::None, 0},            {"datetime", Arguments::None, 0},
      {"datetime2", Arguments::Size, 7},       {"datetimeoffset", Arguments::Size, 7},
      {"dec", Arguments::PrecisionScale, 38},  {"decimal", Arguments::PrecisionScale, 38},
      {"float", Arguments::Size, 53},          {"image", Arguments::None, 0},
      {"int", Arguments::None, 0},             {"integer", Arguments::None, 0},
      {"money", Arguments::None, 0},           {"nchar", Arguments::Size, 4000},
      {"ntext", Arguments::None, 0},           {"numeric", Arguments::PrecisionScale, 38},
      {"nvarchar", Arguments::SizeOrMax, 4000}, {"real", Arguments::None, 0},
      {"rowversion", Arguments::None, 0},      {"smalldatetime", Arguments::None, 0},
      {"smallint", Arguments::None, 0},        {"smallmoney", Arguments::None, 0},
      {"sql_variant", Arguments::None, 0},     {"text", Arguments::None, 0},
      {"time", Arguments::Size, 7},            {"timestamp", Arguments::None, 0},
      {"tinyint", Arguments::None, 0},         {"uniqueidentifier", Arguments::None, 0},
      {"varbinary", Arguments::SizeOrMax, 8000}, {"varchar", Arguments::SizeOrMax, 8000},
      {"xml", Arguments::None, 0}};
  return words;
}

// The type words of Access SQL that hold a transferred value as it is
// (AutoNumber words are left out: they would number the rows anew).
const std::vector<TypeWord>& AccessWords() {
  static const std::vector<TypeWord> words{
      {"text", Arguments::Size, 255},        {"varchar", Arguments::Size, 255},
      {"char", Arguments::Size, 255},        {"nvarchar", Arguments::Size, 255},
      {"nchar", Arguments::Size, 255},       {"string", Arguments::Size, 255},
      {"memo", Arguments::None, 0},          {"longtext", Arguments::None, 0},
      {"longchar", Arguments::None, 0},      {"note", Arguments::None, 0},
      {"ntext", Arguments::None, 0},         {"bit", Arguments::None, 0},
      {"yesno", Arguments::None, 0},         {"logical", Arguments::None, 0},
      {"boolean", Arguments::None, 0},       {"byte", Arguments::None, 0},
      {"tinyint", Arguments::None, 0},       {"smallint", Arguments::None, 0},
      {"short", Arguments::None, 0},         {"int", Arguments::None, 0},
      {"integer", Arguments::None, 0},       {"long", Arguments::None, 0},
      {"bigint", Arguments::None, 0},        {"real", Arguments::None, 0},
      {"single", Arguments::None, 0},        {"float", Arguments::None, 0},
      {"double", Arguments::None, 0},        {"number", Arguments::None, 0},
      {"numeric", Arguments::PrecisionScale, 28}, {"decimal", Arguments::PrecisionScale, 28},
      {"dec", Arguments::PrecisionScale, 28}, {"currency", Arguments::None, 0},
      {"money", Arguments::None, 0},         {"datetime", Arguments::None, 0},
      {"date", Arguments::None, 0},          {"time", Arguments::None, 0},
      {"timestamp", Arguments::None, 0},     {"uniqueidentifier", Arguments::None, 0},
      {"guid", Arguments::None, 0},          {"binary", Arguments::Size, 255},
      {"varbinary", Arguments::Size, 255},   {"image", Arguments::None, 0},
      {"longbinary", Arguments::None, 0},    {"oleobject", Arguments::None, 0}};
  return words;
}

bool Fits(const TypeWord& w, const QRegularExpressionMatch& m) {
  const bool has_arguments = m.capturedLength(2) > 0;
  if (!has_arguments) return true;
  if (w.arguments == Arguments::None) return false;
  const QString first = m.captured(3);
  const bool has_second = m.capturedLength(4) > 0;
  if (first.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0)
    return w.arguments == Arguments::SizeOrMax && !has_second;
  bool ok = false;
  const int size = first.toInt(&ok);
  const int smallest = w.max_size == 7 ? 0 : 1;  // fractional-second digits may be 0
  if (!ok || size < smallest || size > w.max_size) return false;
  if (!has_second) return true;
  if (w.arguments != Arguments::PrecisionScale) return false;
  const int scale = m.captured(4).toInt(&ok);
  return ok && scale >= 0 && scale <= size;
}

bool IsTypeOf(const QString& text, const std::vector<TypeWord>& words) {
  // A word, optionally a size, MAX or precision and scale in parentheses,
  // optionally NULL or NOT NULL.
  static const QRegularExpression form(
      QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(\\(\\s*([0-9]+|[Mm][Aa][Xx])\\s*(?:,\\s*([0-9]+)\\s*)?\\))?"
                     "(\\s+(?:[Nn][Oo][Tt]\\s+)?[Nn][Uu][Ll][Ll])?\\s*$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return false;
  const QString word = m.captured(1);
  for (const TypeWord& w : words)
    if (word.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0) return Fits(w, m);
  return false;
}

}  // namespace

bool IsValidDataType(const QString& text) { return IsTypeOf(text, SqlServerWords()); }

bool IsValidDataType(const QString& text, const QString& type) {
  if (type == QLatin1String("ACCESS")) return IsTypeOf(text, AccessWords());
  return IsValidDataType(text);
}

QString DataTypeHelpText(const QString& type) {
  if (type == QLatin1String("MSSQL"))
    return QStringLiteral("The following are the Data Types of MS SQL Server: \r\n") +
           SqlServerTypeNames().join(QStringLiteral("\r\n"));
  if (type == QLatin1String("ACCESS"))
    return QStringLiteral("The following are the Data Types of MS Access: \r\n") +
           AccessTypeNames().join(QStringLiteral("\r\n"));
  return QString();
}

}  // namespace ferrolink
