// Reading a table definition from its TDEF pages.
//
// Layer: table. A TDEF may span several pages (linked by the pointer at byte
// 4); the blocks are read as one buffer made of the first page and the
// bodies (after the 8-byte page header) of the following ones. Layout:
// header block, real-index counts, column entries, column names, real-index
// column blocks, logical-index entries, logical-index names, usage maps of
// long-value columns.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

class Pager;

// Reads and checks the TDEF chain at `tdef_page`. Throws the format error for
// a page that is not a TDEF or a definition that does not fit its bytes.
std::shared_ptr<TableDef> ReadTableDef(Pager& pager, const FormatInfo& format, uint32_t tdef_page,
                                       const std::string& name);

// The concatenated TDEF bytes (exposed for the write half and for tests).
std::vector<uint8_t> ReadTableDefBytes(Pager& pager, const FormatInfo& format, uint32_t tdef_page);

}  // namespace accessdb
