// Layer: tables and catalog, write side. Stores the MSysQueries rows of a
// new stored query. Each attribute's rows are numbered in the Order column
// (4 bytes, most significant first, from 1) as Access numbers them, so that
// they read back in the order written wherever they land in the table.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/query/query_rows.h"

namespace accessdb {
class IndexMaintainer;
}

namespace accessdb::write {

class PageAllocator;

void WriteQueryRows(PageAllocator& alloc, IndexMaintainer& indexes, std::shared_ptr<const TableDef> queries,
                    int32_t object_id, const std::vector<QueryRow>& rows);

}  // namespace accessdb::write
