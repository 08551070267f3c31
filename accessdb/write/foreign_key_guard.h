// Layer: rows, write side. Keeps a table's rows inside its relationships:
// a row whose columns of an enforced relationship are all filled must find
// its row in the referenced table, or it is refused with Access's message
// ("You cannot add or change a record because a related record is required
// in table '...'."). The lookup goes through the index maintenance of the
// statement, so rows added earlier in the same statement count.
#pragma once

#include "accessdb/internal.h"

#include <memory>
#include <utility>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/value.h"

namespace accessdb {
class IndexMaintainer;
}

namespace accessdb::write {

class PageAllocator;

class ForeignKeyGuard {
 public:
  // Reads the referenced tables' definitions of `table`'s relationships.
  ForeignKeyGuard(PageAllocator& alloc, const TableDef& table);

  bool empty() const { return rules_.empty(); }
  // Throws AccessError (-3201) when `row` (one Value per column) breaks a
  // relationship.
  void check(IndexMaintainer& indexes, const std::vector<Value>& row) const;

  // Whether `table` refers to other tables through enforced relationships.
  static bool Needed(const TableDef& table);

 private:
  struct Rule {
    std::shared_ptr<const TableDef> referenced;
    uint32_t real_index = 0;                           // the referenced table's unique index
    std::vector<std::pair<size_t, size_t>> positions;  // row value -> referenced row value
  };
  std::vector<Rule> rules_;
};

}  // namespace accessdb::write
