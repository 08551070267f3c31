// Layer: tables, write side. Gives back the pages of a dropped table: its
// data pages, long-value pages and index pages (each checked to really
// belong to it before it is freed), the pages of its reference usage maps,
// its usage-map rows (and their page once nothing else lives on it) and its
// TDEF pages. The catalog rows are the catalog writer's business.
#pragma once

#include "accessdb/internal.h"

#include "accessdb/database.h"

namespace accessdb::write {

class PageAllocator;

void FreeTableStorage(PageAllocator& alloc, const TableDef& table);

}  // namespace accessdb::write
