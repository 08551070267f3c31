// Layer: tables, write side. Writes a new table's definition: the TDEF page
// (or chain of pages) with its columns and names (the Jet 3 layout for
// Access 97 files, the Jet 4 one otherwise), and the page holding its
// usage maps (owned pages, pages with free space, and two per long-value
// column), laid out as Access and Jackcess write them. Adding the table to
// the catalog is the catalog writer's job.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb::write {

class PageAllocator;

// What the SQL layer decides about a new column; the creator assigns the
// numbers, variable-column indexes and fixed offsets.
struct NewColumn {
  std::string name;
  ColumnType type = ColumnType::Text;
  uint16_t length = 0;      // bytes (Text: 2 per character in Jet 4+)
  uint8_t precision = 0;    // Numeric
  uint8_t scale = 0;
  bool required = false;    // NOT NULL
  bool autonumber = false;  // COUNTER
  bool compressed = false;  // WITH COMPRESSION (Text, Memo)
};

struct TextCollation {
  uint16_t sort_order = 0x409;
  uint8_t version = 0;  // 0 "General - Legacy", 1 "General" (Access 2010+)
};

// Writes the definition and returns its TDEF page (the new table's id).
uint32_t WriteTableDefinition(PageAllocator& alloc, const std::vector<NewColumn>& columns,
                              const TextCollation& collation);

}  // namespace accessdb::write
