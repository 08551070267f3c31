// What the outside world calls a stored column type: Access's own type
// name, the column size Access shows, and the ADO DataTypeEnum code the
// Jet/ACE OLE DB providers report for it.
//
// Layer: table (used by the tool and by the adapter in platform/access/).
#pragma once

#include <cstdint>
#include <string>

#include "accessdb/database.h"

namespace accessdb {

// "Text", "Memo", "Long Integer", "Yes/No", ... ("AutoNumber" for an
// auto-increment Long, "Hyperlink" for a hyperlink Memo).
std::string AccessTypeName(const ColumnDef& column);

// Characters for Text, bytes for fixed types and Binary, 0 for long values.
uint32_t ColumnSize(const ColumnDef& column, JetVersion version);

// ADO code: Text 202, Memo 203, Byte 17, Integer 2, Long 3, Single 4,
// Double 5, Currency 6, Date/Time 7, Yes/No 11, Replication ID 72,
// Binary 128 (fixed) / 204, OLE Object 205, Decimal 131, Large Number 20,
// Date/Time Extended 135, complex columns 203 (they read as text).
int16_t AdoTypeOf(const ColumnDef& column);

}  // namespace accessdb
