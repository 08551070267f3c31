// ODBC back end, column metadata: which ADO DataTypeEnum code a SQL Server
// column has, and how its value is fetched and bound.
//
// The program decides target column types from the ADO code of each source
// field, so every SQL Server type must report the code that ADO reports for
// it over ODBC (ADO -> MSDASQL -> the SQL Server ODBC driver). The table is in
// odbc_type_map.cpp.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

namespace ferrolink::data::odbc {

// SQL Server's own ODBC type codes (msodbcsql.h); FreeTDS reports them too.
inline constexpr SQLSMALLINT kSqlSsVariant = -150;
inline constexpr SQLSMALLINT kSqlSsXml = -152;
inline constexpr SQLSMALLINT kSqlSsTime2 = -154;
inline constexpr SQLSMALLINT kSqlSsTimestampOffset = -155;

// How a column's value is read into a ferrolink::data::Value.
enum class FetchKind {
  Integer,    // int64_t
  Boolean,    // bool
  Real,       // double (from a 4-byte float)
  Double,     // double
  Decimal,    // Decimal, read as text so no digit is lost
  Timestamp,  // DateTime from a timestamp structure
  TimeText,   // DateTime on the day 1899-12-30, from "hh:mm:ss.fffffff"
  Guid,       // Guid from its text form
  Text,       // UTF-8 string, read as UTF-16
  Binary,     // Bytes
};

// What the driver says about one result column.
struct ColumnDescription {
  std::string name;
  SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;  // concise type
  std::string type_name;                    // driver's type name, e.g. "money"
  SQLULEN column_size = 0;
  SQLSMALLINT decimal_digits = 0;
  bool is_unsigned = false;
  bool nullable = true;
  bool identity = false;  // an IDENTITY column (SQL_DESC_AUTO_UNIQUE_VALUE)
};

struct AdoColumnType {
  int16_t ado_type = 0;
  FetchKind fetch = FetchKind::Text;
  uint8_t precision = 0;  // for Decimal
  uint8_t scale = 0;
};

AdoColumnType MapColumnType(const ColumnDescription& column);

// The family of a target column when a value is stored into it.
enum class TargetFamily { Text, Binary, Other };
TargetFamily TargetFamilyOf(SQLSMALLINT sql_type);

}  // namespace ferrolink::data::odbc
