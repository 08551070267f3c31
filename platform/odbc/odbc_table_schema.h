// The keys, indexes, IDENTITY, defaults and foreign keys of a SQL Server
// table, read from the sys catalog views, for Connection::tableSchema of
// the ODBC back end.
#pragma once

#include <string>

#include "platform/data_access.h"

namespace ferrolink::data {

// Reads through `connection`'s record sets; throws DataError with the
// server's text, or "Invalid object name '<table>'." (208) when the table
// does not exist.
TableSchema ReadSqlServerTableSchema(Connection& connection, const std::string& table);

}  // namespace ferrolink::data
