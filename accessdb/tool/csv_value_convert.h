// Converting one CSV field of the export format to the value of its column,
// for `import`.
//
// Layer: tool. The text forms the export writes (plain integers, decimals,
// shortest doubles, "YYYY-MM-DD HH:MM:SS", 1/0, hex for binary) are
// converted directly, without allocating; any other text goes through the
// SQL layer's literal conversion, which accepts what an INSERT accepts and
// words the errors. Both give the same value for the texts the direct path
// takes. Pure functions of their arguments: `import` converts on a thread of
// its own.
#pragma once

#include "accessdb/database.h"
#include "accessdb/tool/csv_reader.h"
#include "accessdb/value.h"

namespace accessdb::tool {

// Sets `out` to the value of field `f` in column `c` (an empty unquoted
// field is NULL). Throws AccessError with Access's text when the field does
// not convert ("Data type mismatch in criteria expression.", "Overflow.", ...).
void ConvertField(const CsvField& f, const ColumnDef& c, bool jet3, Value& out);

}  // namespace accessdb::tool
