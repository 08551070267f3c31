// Keeping a table's indexes in step with its rows: the calls the write path
// makes for every row it inserts or deletes, for user tables and for the
// system catalog (MSysObjects, whose indexes on Id and on ParentId+Name
// Access uses to find objects) alike.
//
// Layer: index pages, used by the write path (write/) inside a statement.
// Reads and writes index pages through the pager, so a statement that fails
// (a duplicate key, a full disk) rolls its index changes back with its rows.
//
//   IndexMaintainer indexes(format, pager, allocator);
//   indexes.addRow(table, values, where);      // after the row is stored
//   indexes.removeRow(table, values, where);   // before the row is deleted
//   indexes.flush();                           // before the statement commits
#pragma once

#include "accessdb/internal.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/index/index_key.h"
#include "accessdb/index/index_tree.h"

namespace accessdb {

class Pager;

// Access's message when a row would repeat the key of a unique index.
inline constexpr const char* kDuplicateKeyMessage =
    "The changes you requested to the table were not successful because they would create "
    "duplicate values in the index, primary key, or relationship. Change the data in the field "
    "or fields that contain duplicate data, remove the index, or redefine the index to allow "
    "duplicate entries and try again.";
inline constexpr long kDuplicateKeyNumber = -1605;
inline constexpr const char* kNullKeyMessage = "Index or primary key cannot contain a Null value.";
inline constexpr long kNullKeyNumber = -1053;

// Pages for index growth come from, and go back to, the page allocator of
// the write path, which records them in the index's usage map
// (RealIndexDef::usage_map) and in the database's free-page map.
class IndexPageAllocator {
 public:
  virtual ~IndexPageAllocator() = default;
  virtual uint32_t allocateIndexPage(const TableDef& table, const RealIndexDef& index) = 0;
  virtual void releaseIndexPage(const TableDef& table, const RealIndexDef& index, uint32_t page) = 0;
};

// The collation version byte of each column of a table (by position in
// TableDef::columns), read from its TDEF; 0 for non-text columns and Jet 3.
std::vector<uint8_t> ReadTextSortVersions(Pager& pager, const FormatInfo& format, const TableDef& table);

// The key recipes of all real indexes of a table, in RealIndexDef order.
std::vector<IndexKeyRecipe> MakeTableKeyRecipes(Pager& pager, const FormatInfo& format, const TableDef& table);

// Whether a real index is unique: its own flag, or a primary key on it.
bool IsUniqueIndex(const TableDef& table, const RealIndexDef& index);
// Whether nulls are refused: its "required" flag, or a primary key on it.
bool RefusesNulls(const TableDef& table, const RealIndexDef& index);

class IndexMaintainer {
 public:
  IndexMaintainer(const FormatInfo& format, Pager& pager, IndexPageAllocator& allocator);
  ~IndexMaintainer();

  // Files the row stored at `where` in every real index of `table`
  // (`row`: one value per column of TableDef::columns). All unique and
  // not-null rules are checked first: on a violation it throws AccessError
  // (kDuplicateKeyMessage / kNullKeyMessage) before any index changes.
  void addRow(const TableDef& table, const std::vector<Value>& row, RowPointer where);

  // Takes the row at `where` out of every real index of `table`. `row` holds
  // its values as stored (to find the entries by key); an entry whose key
  // does not match is found by its row pointer.
  void removeRow(const TableDef& table, const std::vector<Value>& row, RowPointer where);

  // True when real index `real_index` of `table` holds an entry with the
  // key of `row` (rows added earlier in this statement included).
  bool containsRowKey(const TableDef& table, size_t real_index, const std::vector<Value>& row);

  // Writes all changed index pages. Call before the statement commits; the
  // maintainer's page cache is dropped so the next statement reads afresh.
  void flush();

  // Forgets cached pages without writing (after a rollback).
  void discard();

 private:
  struct TableState;
  TableState& stateFor(const TableDef& table);
  // True when the index files no entry for this row (all key columns null
  // and the index ignores nulls).
  static bool skipsRow(const RealIndexDef& index, const IndexKeyRecipe& recipe, const std::vector<Value>& row);

  FormatInfo format_;
  Pager& pager_;
  IndexPageAllocator& allocator_;
  IndexPageLayout layout_;
  std::map<uint32_t, std::unique_ptr<TableState>> tables_;  // by TDEF page
};

}  // namespace accessdb
