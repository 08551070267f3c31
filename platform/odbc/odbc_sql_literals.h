// ODBC back end, T-SQL literals for the bulk path: a value written into
// statement text so that SQL Server reads back exactly that value.
//
//   Null      NULL
//   Boolean   1 / 0
//   integer   -42
//   double    shortest round-trip text with an exponent (a float literal;
//             without the exponent SQL Server would read a decimal)
//   Decimal   exact digits with their scale (123.4500): a decimal literal
//   text      N'...' with every ' doubled
//   bytes     0x hex (0x alone for no bytes)
//   DateTime  CAST('yyyy-mm-ddThh:mm:ss.fffffff' AS datetime2(7)), or
//             datetimeoffset(7) when the value carries an offset
//   GUID      CAST('XXXXXXXX-...' AS uniqueidentifier)
#pragma once

#include <string>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

// Throws DataError for a value SQL Server cannot hold (NaN, infinities).
std::string SqlLiteral(const Value& v);

// [name] with "]" doubled.
std::string QuoteName(const std::string& name);

}  // namespace ferrolink::data::odbc
