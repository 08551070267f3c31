// Usage maps: which pages belong to a table (or an index, or a long-value
// column).
//
// Layer: page. A usage map lives in a row (addressed by a RowPointer from the
// TDEF). Type 0 holds a start page and a bitmap inline; type 1 holds page
// numbers of 0x05 pages, each a bitmap of (page_size - 4) * 8 pages. Bit n
// set means page start + n is used.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

class Pager;

// The pages a usage map marks, ascending. Pages outside the file are
// dropped (a damaged map must not send the reader past the end).
std::vector<uint32_t> ReadUsageMap(Pager& pager, const FormatInfo& format, RowPointer where);

// The raw row bytes at a RowPointer (copied), following no overflow.
// Throws the format error when the pointer does not name a live row.
std::vector<uint8_t> ReadRowBytes(Pager& pager, const FormatInfo& format, RowPointer where);

}  // namespace accessdb
