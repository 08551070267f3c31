// Complex columns (ACE attachments, multi-value fields, version history) in
// a readable form.
//
// Layer: table. A complex column stores a 32-bit id; the values live in a
// hidden "flat" table named in MSysComplexColumns (by ComplexID), whose rows
// carry the id in a foreign-key column. Attachments read as their file
// names, multi-value fields as their values, version histories (the
// history of an append-only memo) as their versions newest first, each as
// "[<time of the change>] <text>"; joined by "; ".
#pragma once

#include "accessdb/internal.h"

#include <memory>

#include "accessdb/database.h"
#include "accessdb/table/table_cursor.h"

namespace accessdb {

// Id -> readable text for one complex column (empty map when the flat table
// cannot be found).
std::shared_ptr<const ComplexText> ReadComplexTexts(Database& db, const ColumnDef& column);

}  // namespace accessdb
