// Layer: rows, write side. Appends rows to one table inside a statement:
// AutoNumber values, the row bytes, a data page with room (the table's last
// page while it has room, else a new page recorded in the table's usage
// maps), the table's indexes, and at finish() the TDEF's row count and last
// AutoNumber. Pages are changed in the pager's memory and reach the file
// once, when the statement commits, however many rows a page receives.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/value.h"
#include "accessdb/write/foreign_key_guard.h"
#include "accessdb/write/long_value_writer.h"
#include "accessdb/write/row_encoder.h"

namespace accessdb {
class IndexMaintainer;
}

namespace accessdb::write {

class PageAllocator;

class TableWriter {
 public:
  // `indexes` may be null for a table without indexes.
  TableWriter(PageAllocator& alloc, std::shared_ptr<const TableDef> table, IndexMaintainer* indexes);

  // Stores one row (one Value per column of the table; AutoNumber columns
  // that are Null get the next number, written back into `values`).
  RowPointer insert(std::vector<Value>& values);

  // Writes the row count and AutoNumber into the TDEF. Call once at the end.
  void finish();

  uint64_t rowsAdded() const { return added_; }

 private:
  uint32_t pageWithRoom(size_t row_size);

  PageAllocator& alloc_;
  std::shared_ptr<const TableDef> table_;
  IndexMaintainer* indexes_;
  LongValueWriter long_values_;
  RowEncoder encoder_;
  uint32_t current_page_ = 0;
  uint32_t last_autonumber_ = 0;
  bool has_indexes_ = false;
  uint64_t added_ = 0;
  std::vector<uint8_t> row_bytes_;
  std::unique_ptr<ForeignKeyGuard> foreign_keys_;  // only for a table with relationships
};

}  // namespace accessdb::write
