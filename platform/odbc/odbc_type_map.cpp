// ODBC back end, column metadata (see the header).
//
// SQL Server type -> ADO code, as ADO reports it through MSDASQL (which maps
// ODBC SQL types to OLE DB DBTYPEs: SQL_INTEGER -> DBTYPE_I4 and so on):
//
//   SQL Server type            ODBC SQL type            ADO code
//   int                        SQL_INTEGER              3   adInteger
//   bigint                     SQL_BIGINT               20  adBigInt
//   smallint                   SQL_SMALLINT             2   adSmallInt
//   tinyint                    SQL_TINYINT (unsigned)   17  adUnsignedTinyInt
//   bit                        SQL_BIT                  11  adBoolean
//   decimal, numeric           SQL_DECIMAL/SQL_NUMERIC  131 adNumeric
//   money, smallmoney          SQL_DECIMAL, fixed scale 6   adCurrency (DBTYPE_CY)
//   float                      SQL_FLOAT/SQL_DOUBLE     5   adDouble
//   real                       SQL_REAL                 4   adSingle
//   date                       SQL_TYPE_DATE            133 adDBDate
//   time                       SQL_SS_TIME2             134 adDBTime
//   datetime, smalldatetime,   SQL_TYPE_TIMESTAMP       135 adDBTimeStamp
//   datetime2
//   datetimeoffset             SQL_SS_TIMESTAMPOFFSET   202 adVarWChar
//   char / varchar             SQL_CHAR / SQL_VARCHAR   129 adChar / 200 adVarChar
//   varchar(max), text         SQL_LONGVARCHAR          201 adLongVarChar
//   nchar / nvarchar           SQL_WCHAR / SQL_WVARCHAR 130 adWChar / 202 adVarWChar
//   nvarchar(max), ntext       SQL_WLONGVARCHAR         203 adLongVarWChar
//   binary, timestamp          SQL_BINARY               128 adBinary
//   varbinary                  SQL_VARBINARY            204 adVarBinary
//   varbinary(max), image      SQL_LONGVARBINARY        205 adLongVarBinary
//   uniqueidentifier           SQL_GUID                 72  adGUID
//   xml                        SQL_SS_XML               203 adLongVarWChar
//   sql_variant                SQL_SS_VARIANT           12  adVariant
//
// Notes on the less obvious rows:
// - tinyint is unsigned in SQL Server; MSDASQL honours SQL_DESC_UNSIGNED and
//   reports DBTYPE_UI1, so ADO says adUnsignedTinyInt (17), not adTinyInt.
// - money and smallmoney reach ODBC as SQL_DECIMAL with a fixed precision
//   and scale; the OLE DB type for them is DBTYPE_CY, adCurrency (6).
// - time: ADO's DataTypeEnum has adDBTime (134) for a time of day; the
//   SQL Server-only OLE DB type DBTYPE_DBTIME2 (145) has no ADO name, and
//   a field of an unnamed code would get no column type in a transfer. The
//   value carries the time on the day 1899-12-30, as ADO's time
//   values do.
// - datetimeoffset: neither the classic "{SQL Server}" driver (which
//   predates the type and receives it as nvarchar) nor MSDASQL knows an OLE
//   DB type for it, so ADO reports it as text, adVarWChar (202); the value
//   is its full text "yyyy-mm-dd hh:mm:ss.fffffff +hh:mm", so the offset is
//   never lost.
// - xml reaches down-level clients as ntext: adLongVarWChar (203).
// - sql_variant: adVariant (12); the value is read as text.
// - timestamp (rowversion) is binary(8): adBinary (128).
#include "platform/odbc/odbc_type_map.h"

#include <algorithm>
#include <cctype>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

namespace {

std::string NormalisedTypeName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // Microsoft's drivers report identity columns as "int identity".
  const size_t identity = name.find(" identity");
  if (identity != std::string::npos) name.erase(identity);
  return name;
}

// A character or binary column too long for an in-row value: (max) types
// report a size of 0 or 2^31-1.
bool IsLong(const ColumnDescription& c, SQLULEN limit) { return c.column_size == 0 || c.column_size > limit; }

AdoColumnType FromSqlType(const ColumnDescription& c) {
  using namespace ado;
  switch (c.sql_type) {
    case SQL_CHAR: return {kChar, FetchKind::Text};
    case SQL_VARCHAR: return {IsLong(c, 8000) ? kLongVarChar : kVarChar, FetchKind::Text};
    case SQL_LONGVARCHAR: return {kLongVarChar, FetchKind::Text};
    case SQL_WCHAR: return {kWChar, FetchKind::Text};
    case SQL_WVARCHAR: return {IsLong(c, 4000) ? kLongVarWChar : kVarWChar, FetchKind::Text};
    case SQL_WLONGVARCHAR: return {kLongVarWChar, FetchKind::Text};
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return {kNumeric, FetchKind::Decimal, static_cast<uint8_t>(std::min<SQLULEN>(c.column_size, 38)),
              static_cast<uint8_t>(std::clamp<SQLSMALLINT>(c.decimal_digits, 0, 38))};
    case SQL_SMALLINT: return {kSmallInt, FetchKind::Integer};
    case SQL_INTEGER: return {kInteger, FetchKind::Integer};
    case SQL_BIGINT: return {kBigInt, FetchKind::Integer};
    case SQL_TINYINT: return {c.is_unsigned ? kUnsignedTinyInt : kTinyInt, FetchKind::Integer};
    case SQL_BIT: return {kBoolean, FetchKind::Boolean};
    case SQL_REAL: return {kSingle, FetchKind::Real};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {kDouble, FetchKind::Double};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {kDBDate, FetchKind::Timestamp};
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlSsTime2: return {kDBTime, FetchKind::TimeText};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {kDBTimeStamp, FetchKind::Timestamp};
    case kSqlSsTimestampOffset: return {kVarWChar, FetchKind::Text};
    case SQL_BINARY: return {kBinary, FetchKind::Binary};
    case SQL_VARBINARY: return {IsLong(c, 8000) ? kLongVarBinary : kVarBinary, FetchKind::Binary};
    case SQL_LONGVARBINARY: return {kLongVarBinary, FetchKind::Binary};
    case SQL_GUID: return {kGUID, FetchKind::Guid};
    case kSqlSsXml: return {kLongVarWChar, FetchKind::Text};
    case kSqlSsVariant: return {kVariant, FetchKind::Text};
    default: return {kVarWChar, FetchKind::Text};
  }
}

}  // namespace

AdoColumnType MapColumnType(const ColumnDescription& column) {
  using namespace ado;
  const std::string name = NormalisedTypeName(column.type_name);
  // The type name settles what the SQL type alone cannot: money against
  // decimal, timestamp against binary, xml and sql_variant whatever code the
  // driver gives them, tinyint's sign.
  if (name == "money") return {kCurrency, FetchKind::Decimal, 19, 4};
  if (name == "smallmoney") return {kCurrency, FetchKind::Decimal, 10, 4};
  if (name == "tinyint") return {kUnsignedTinyInt, FetchKind::Integer};
  if (name == "timestamp" || name == "rowversion") return {kBinary, FetchKind::Binary};
  if (name == "xml") return {kLongVarWChar, FetchKind::Text};
  if (name == "sql_variant") return {kVariant, FetchKind::Text};
  if (name == "datetimeoffset") return {kVarWChar, FetchKind::Text};
  if (name == "time") return {kDBTime, FetchKind::TimeText};
  if (name == "date") return {kDBDate, FetchKind::Timestamp};
  if (name == "datetime" || name == "datetime2" || name == "smalldatetime")
    return {kDBTimeStamp, FetchKind::Timestamp};
  if (name == "uniqueidentifier") return {kGUID, FetchKind::Guid};
  if (name == "text") return {kLongVarChar, FetchKind::Text};
  if (name == "ntext") return {kLongVarWChar, FetchKind::Text};
  if (name == "image") return {kLongVarBinary, FetchKind::Binary};
  AdoColumnType mapped = FromSqlType(column);
  if ((column.sql_type == SQL_DECIMAL || column.sql_type == SQL_NUMERIC) && mapped.precision == 0)
    mapped.precision = 18;
  return mapped;
}

TargetFamily TargetFamilyOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case kSqlSsXml: return TargetFamily::Text;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return TargetFamily::Binary;
    default: return TargetFamily::Other;
  }
}

}  // namespace ferrolink::data::odbc
