// Statement builders and value rendering (see sql_text.h).
#include "shell/kit/sql_text.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace ferrolink {

QString QuoteName(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QLatin1Char('[') + escaped + QLatin1Char(']');
}

QString QuoteLiteral(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
  return escaped;
}

QString SelectAllStatement(const QString& table) { return QStringLiteral("SELECT * FROM ") + QuoteName(table); }

QString SqlServerCreateOpening(const QString& table, const QString& key_column) {
  return QStringLiteral("CREATE TABLE ") + QuoteName(table) + QStringLiteral("( ") + QuoteName(key_column) +
         QStringLiteral(" INT NOT NULL,");
}

QString DropTableStatement(const QString& table) { return QStringLiteral("DROP TABLE ") + QuoteName(table); }
QString DropViewStatement(const QString& view) { return QStringLiteral("DROP VIEW ") + QuoteName(view); }

QString CreateViewStatement(const QString& view, const QString& query_text) {
  return QStringLiteral("CREATE VIEW ") + QuoteName(view) + QStringLiteral(" AS ") + query_text;
}

QString PerRowTargetQuery(const QString& table, const QString& key_column, int64_t row) {
  return QStringLiteral("select * from ") + QuoteName(table) + QStringLiteral(" where ") + QuoteName(key_column) +
         QLatin1Char('=') + QString::number(row);
}

QString AccessCreateOpening(const QString& table) {
  // Access names cannot hold a backquote; doubling it keeps the statement
  // well-formed so the engine reports the name itself.
  QString escaped = table;
  escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QStringLiteral("CREATE TABLE `") + escaped + QStringLiteral("`(");
}

namespace {

QString Digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

QString DecimalText(const data::Decimal& d) {
  unsigned __int128 magnitude = d.unscaled < 0 ? static_cast<unsigned __int128>(-(d.unscaled + 1)) + 1
                                               : static_cast<unsigned __int128>(d.unscaled);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() <= d.scale) digits.insert(0, d.scale - digits.size() + 1, '0');
  if (d.scale > 0) digits.insert(digits.size() - d.scale, 1, '.');
  if (d.unscaled < 0) digits.insert(0, 1, '-');
  return QString::fromStdString(digits);
}

QString DoubleText(double v) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString DateTimeText(const data::DateTime& t) {
  QString text = Digits(t.year, 4) + QLatin1Char('-') + Digits(t.month, 2) + QLatin1Char('-') + Digits(t.day, 2) +
                 QLatin1Char(' ') + Digits(t.hour, 2) + QLatin1Char(':') + Digits(t.minute, 2) + QLatin1Char(':') +
                 Digits(t.second, 2);
  if (t.nanosecond >= 1000000) text += QLatin1Char('.') + Digits(static_cast<int>(t.nanosecond / 1000000), 3);
  return text;
}

QString GuidText(const data::Guid& g) {
  static const char* hex = "0123456789ABCDEF";
  QString text = QStringLiteral("{");
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += QLatin1Char('-');
    text += QLatin1Char(hex[g.bytes[i] >> 4]);
    text += QLatin1Char(hex[g.bytes[i] & 15]);
  }
  return text + QLatin1Char('}');
}

QString BytesText(const data::Bytes& bytes) {
  static const char* hex = "0123456789ABCDEF";
  QString text = QStringLiteral("0x");
  text.reserve(2 + 2 * static_cast<qsizetype>(bytes.size()));
  for (uint8_t b : bytes) {
    text += QLatin1Char(hex[b >> 4]);
    text += QLatin1Char(hex[b & 15]);
  }
  return text;
}

}  // namespace

std::optional<QString> ValueText(const data::Value& value) {
  struct Visitor {
    std::optional<QString> operator()(const data::Null&) const { return std::nullopt; }
    std::optional<QString> operator()(bool b) const { return b ? QStringLiteral("True") : QStringLiteral("False"); }
    std::optional<QString> operator()(int64_t i) const { return QString::number(i); }
    std::optional<QString> operator()(double d) const { return DoubleText(d); }
    std::optional<QString> operator()(const std::string& s) const {
      if (s.empty()) return std::nullopt;
      return QString::fromStdString(s);
    }
    std::optional<QString> operator()(const data::Bytes& b) const { return BytesText(b); }
    std::optional<QString> operator()(const data::Decimal& d) const { return DecimalText(d); }
    std::optional<QString> operator()(const data::DateTime& t) const { return DateTimeText(t); }
    std::optional<QString> operator()(const data::Guid& g) const { return GuidText(g); }
  };
  return std::visit(Visitor{}, value);
}

QString AccessLiteral(const data::Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("1") : QStringLiteral("0");
  const std::optional<QString> text = ValueText(value);
  if (!text) return QStringLiteral("NULL");
  return QLatin1Char('\'') + QuoteLiteral(*text) + QLatin1Char('\'');
}

QString AccessInsertStatement(const QString& table, const std::vector<data::Value>& values) {
  QString statement = QStringLiteral("INSERT INTO ") + QuoteName(table) + QStringLiteral(" VALUES(");
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) statement += QStringLiteral(", ");
    statement += AccessLiteral(values[i]);
  }
  return statement + QLatin1Char(')');
}

QString CloseColumnList(QString statement, const QString& closing) {
  statement.chop(1);
  return statement + closing;
}

}  // namespace ferrolink
