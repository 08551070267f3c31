// Data type names, the acceptance rule and the help texts (see type_lists.h).
#include "customize/type_lists.h"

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

bool IsValidDataType(const QString& text) {
  static const QString joined = SqlServerTypeNames().join(QStringLiteral("\r\n"));
  if (joined.contains(text, Qt::CaseInsensitive)) return true;
  for (const char* marker : {"binary(", "char(", "decimal(", "numeric("})
    if (text.contains(QLatin1String(marker), Qt::CaseInsensitive)) return true;
  return false;
}

bool IsValidDataType(const QString& text, const QString& type) {
  if (IsValidDataType(text)) return true;
  if (type != QLatin1String("ACCESS")) return false;
  // Whole words only: these names have no parameters, and a fragment of an
  // Access word is no Access type.
  return AccessTypeNames().contains(text, Qt::CaseInsensitive);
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
