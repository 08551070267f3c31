// The keys, indexes, AutoNumber and relationships of an Access table, read
// from the engine's table definition and MSysRelationships, for
// Connection::tableSchema of the Access back end.
#pragma once

#include <string>

#include "accessdb/database.h"
#include "platform/table_schema.h"

namespace ferrolink::data {

// Throws accessdb::AccessError (Access's text) when there is no such table.
TableSchema ReadAccessTableSchema(accessdb::Database& db, const std::string& table);

}  // namespace ferrolink::data
