// Layer: pages and usage maps, write side. A usage map that marks pages
// past the end of the file is damage no writer leaves behind: readers skip
// those pages, but they would become the map's own the moment the file grows
// to them, so that a table, an index or a long-value column would share them
// with whatever the growing statement put there. The page allocator asks
// this before a statement first makes the file longer, and refuses such a
// file with the corrupt-database error.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/format/format_info.h"

namespace accessdb {
class Pager;
}

namespace accessdb::write {

// The first page at or past the end of the file that a usage map of some
// table (rows, free space, long values, indexes) marks; 0 when none does.
// Definitions that do not read are left to the statements that use them.
uint32_t FirstPageMarkedBeyondEnd(Pager& pager, const FormatInfo& format);

}  // namespace accessdb::write
