// Layer: tables, write side. Adds indexes to a table and takes them away:
// the primary key and unique constraints of CREATE TABLE, CREATE INDEX on a
// table that may already hold rows, DROP INDEX, and the two foreign-key
// indexes of a relationship. Writes them as Access does: a logical index
// (name, primary/foreign key) over a real index (columns, flags, root page,
// usage map), several logical indexes sharing one real index when the
// columns agree, the logical entries kept in name order.
//
// Existing rows are filed in a new index before anything is written: a
// duplicate key or a null the index refuses throws Access's message with
// the file untouched. Everything happens inside the caller's Pager
// statement, which makes it atomic.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb::write {

class PageAllocator;

struct NewIndexColumn {
  std::string name;
  bool ascending = true;
};

// Which existing real index a new logical index may share.
enum class IndexSharing {
  SameDefinition,   // same columns, orders and flags (what Access does for its own indexes)
  AnyWithColumns,   // any index on the same columns (the referencing side of a relationship)
  UniqueWithColumns // a unique index on the same columns (the referenced side); none is an error
};

struct NewIndex {
  std::string name;
  std::vector<NewIndexColumn> columns;
  bool primary_key = false;
  bool unique = false;
  bool ignore_nulls = false;    // IGNORE NULL
  bool disallow_null = false;   // DISALLOW NULL
  // A relationship's index (logical type 2) and what it points at.
  bool foreign_key = false;
  uint8_t rel_table_type = 0;   // 1 referenced side, 2 referencing side
  int32_t rel_index = -1;
  uint32_t rel_table_page = 0;
  bool cascade_updates = false;
  bool cascade_deletes = false;
  IndexSharing sharing = IndexSharing::SameDefinition;
};

// Access's limits and messages.
inline constexpr size_t kMaxIndexColumns = 10;
inline constexpr size_t kMaxIndexesPerTable = 32;

// Adds the indexes to the table whose definition starts at `tdef_page` and
// files the table's rows in every new real index. Returns the logical index
// number each one got.
std::vector<uint32_t> AddIndexes(PageAllocator& alloc, uint32_t tdef_page, const std::string& table_name,
                                 const std::vector<NewIndex>& indexes);

// Removes the logical index `index_name`, and its real index and pages when
// no other logical index uses them. An index a relationship uses is refused,
// unless the relationship itself is being removed (`for_relationship`).
void DropIndex(PageAllocator& alloc, uint32_t tdef_page, const std::string& table_name,
               const std::string& index_name, bool for_relationship = false);

// The first name of the form base, base1, base2 ... (or, for the referenced
// side of a relationship, ".rC", ".rD" ...) that no index of the table has.
std::string UnusedIndexName(const TableDef& table, const std::string& base, bool referenced_side);

}  // namespace accessdb::write
