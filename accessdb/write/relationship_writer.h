// Layer: tables and catalog, write side. A relationship with referential
// integrity, stored as Access stores one: a row per column pair in
// MSysRelationships, a catalog row in the Relationships container, and a
// foreign-key logical index on each side — on the referenced table one
// named ".rC" (".rD" ...) over its unique index, on the referencing table
// one named after the relationship, over an index on its columns (shared
// when one exists, built over the rows otherwise). The two indexes name
// each other (table page and logical index number).
//
// The existing rows must keep the relationship: a referencing row whose
// columns are all filled must find its row in the referenced table.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace accessdb {
class IndexMaintainer;
}

namespace accessdb::write {

class PageAllocator;
class CatalogWriter;

// MSysRelationships.grbit bits.
namespace relationship_flag {
inline constexpr uint32_t kOneToOne = 0x00000001;
inline constexpr uint32_t kNoIntegrity = 0x00000002;
inline constexpr uint32_t kCascadeUpdates = 0x00000100;
inline constexpr uint32_t kCascadeDeletes = 0x00001000;
}  // namespace relationship_flag

struct NewRelationship {
  std::string name;
  std::string table;                       // the referencing table
  std::vector<std::string> columns;
  std::string referenced_table;
  std::vector<std::string> referenced_columns;
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

// The tables are named as the catalog has them; their TDEF pages are given.
void AddRelationship(PageAllocator& alloc, CatalogWriter& catalog, IndexMaintainer& indexes,
                     const NewRelationship& relationship, uint32_t table_page, uint32_t referenced_page);

// Removes the relationship `name` of the referencing table `table`: its
// rows, its catalog row and the foreign-key indexes on both sides (with
// their real indexes when nothing else uses them).
void RemoveRelationship(PageAllocator& alloc, CatalogWriter& catalog, IndexMaintainer& indexes,
                        const std::string& name, const std::string& table);

}  // namespace accessdb::write
