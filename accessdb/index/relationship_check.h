// Relationships as stored (MSysRelationships, one row per column pair) and
// their verification for `ferrolink-access check`.
//
// Layer: indexes and relationships, reading through the public read API
// (database.h); changes nothing.
//
// A relationship that enforces integrity passes when both tables and all
// its columns exist, its rows agree (column count, positions 0..n-1, one
// flag word), the referenced columns carry a unique index, each side has
// the foreign-key index that points at the other (table page and logical
// index number, both ways), and every referencing row whose columns are all
// filled finds its row in the referenced table. A foreign-key index with
// no counterpart is reported too.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb {

struct Relationship {
  std::string name;
  std::string table;                      // szObject: the referencing table
  std::vector<std::string> columns;       // szColumn, by icolumn
  std::string referenced_table;           // szReferencedObject
  std::vector<std::string> referenced_columns;
  uint32_t flags = 0;                     // grbit
  bool enforced() const { return !(flags & 0x2); }
  bool cascadeUpdates() const { return flags & 0x100; }
  bool cascadeDeletes() const { return flags & 0x1000; }
};

// Every relationship of the file, in the order of their first rows. Rows
// that disagree with each other are reported by the check, not here.
std::vector<Relationship> ReadRelationships(Database& db);

struct RelationshipCheckResult {
  std::vector<std::string> problems;
  size_t relationships_checked = 0;
};

RelationshipCheckResult CheckRelationships(Database& db);

}  // namespace accessdb
