// Layer: SQL. The value a column's default gives a row that an INSERT leaves
// it out of. Access keeps a default as the text of an expression (the
// DefaultValue property): this engine evaluates the literals (text, numbers,
// #dates#, True/False, Null) and Now(), Date() and Time(); a default that is
// another expression leaves the column Null, as before defaults were read.
#pragma once

#include "accessdb/internal.h"

#include <string>

#include "accessdb/table_def.h"
#include "accessdb/value.h"

namespace accessdb::sql {

// True when `text` (the column's DefaultValue, "" for none) gave `out` a
// value; conversion errors are AccessError with Access's texts, as for an
// INSERT value.
bool EvaluateDefault(const ColumnDef& column, const std::string& text, bool jet3, Value& out);

// True when `text` is a default this engine evaluates.
bool IsEvaluableDefault(const std::string& text);

}  // namespace accessdb::sql
