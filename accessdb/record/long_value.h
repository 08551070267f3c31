// Long values (Memo and OLE Object): the 12-byte field header and the LVAL
// rows it points to.
//
// Layer: record. Header: length (low 30 bits of a 32-bit word) and kind in
// its top bits — 0x80 inline (the bytes follow the header), 0x40 one LVAL
// row, 0x00 a chain of LVAL rows, each starting with the data pointer of the
// next. Reads pages only through the Pager and copies what it needs, so the
// caller's page buffer stays untouched.
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

class Pager;

// Appends the long value whose 12-byte header (plus inline bytes) is at
// `field` to `out`. Throws the format error for a damaged chain; never loops
// (a chain that revisits a row or grows past the stated length stops).
void ReadLongValue(Pager& pager, const FormatInfo& format, const uint8_t* field, size_t length,
                   std::vector<uint8_t>& out);

}  // namespace accessdb
