// Layer: page. A usage map read for the storage check: besides its pages,
// the first page it marks beyond the end of the file. Such a page is
// dropped by every reader, but it would become the map's own as soon as
// the file grows to it, so the check reports it.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

#include "accessdb/page/usage_map.h"

namespace accessdb {

// As ReadUsageMap; `beyond_end` receives the first page marked past the end
// of the file (0 when none).
std::vector<uint32_t> ReadUsageMap(Pager& pager, const FormatInfo& format, RowPointer where, uint32_t* beyond_end);

}  // namespace accessdb
