// Layer: tables and catalog, for readers outside the engine. The default
// of each column as Access keeps it: the text of its DefaultValue property.
#pragma once

#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb {

// One per column of `table` in its order, "" for a column without one,
// read from the table's row in MSysObjects.
std::vector<std::string> ReadColumnDefaults(Database& db, const TableDef& table);

}  // namespace accessdb
