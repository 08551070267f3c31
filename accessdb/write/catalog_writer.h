// Layer: tables and catalog, write side. Keeps the system tables in step
// with what the write path creates, renames and drops: the MSysObjects row
// of each table or query (with the catalog's indexes, through the index
// layer), the MSysACEs rows Access needs before it opens a new object (full
// access for the owners of the "Tables" container), and the MSysQueries
// rows of a dropped query.
//
// Reads the system tables fresh through the table layer's scan rather than
// the Database's cached catalog, which this statement may have outdated.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/value.h"

namespace accessdb {
class IndexMaintainer;
}

namespace accessdb::write {

class PageAllocator;

// A live row of a table, as stored.
struct StoredRow {
  RowPointer where;
  std::vector<Value> values;
};

// Every live row of `table` for which `keep` is true.
std::vector<StoredRow> FindRows(PageAllocator& alloc, std::shared_ptr<const TableDef> table,
                                const std::function<bool(const TableDef&, const std::vector<Value>&)>& keep);

// Marks a row deleted, takes it out of the table's indexes and lowers the
// TDEF's row count.
void DeleteStoredRow(PageAllocator& alloc, IndexMaintainer& indexes, const TableDef& table, const StoredRow& row);

// Index of the column called `name` in table.columns, or -1.
int ColumnIndex(const TableDef& table, const char* name);

class CatalogWriter {
 public:
  CatalogWriter(PageAllocator& alloc, IndexMaintainer& indexes);

  // MSysObjects, read afresh.
  const std::shared_ptr<const TableDef>& objects() const { return objects_; }

  // The MSysObjects row of the table, linked table or query called `name`
  // (case-insensitive), if any.
  std::optional<StoredRow> findObject(const std::string& name);
  std::optional<StoredRow> findById(int32_t id);
  int32_t idOf(const StoredRow& row) const;
  int16_t typeOf(const StoredRow& row) const;
  std::string nameOf(const StoredRow& row) const;

  // Adds the catalog row and the access-control entries of a new table;
  // `properties` (an LvProp block, property_writer.h) may be empty.
  void addTable(const std::string& name, uint32_t tdef_page, const std::vector<uint8_t>& properties = {});
  // Adds the catalog row of a relationship: in the Relationships container,
  // numbered after the other objects that have no table of their own, as
  // Access numbers them. Relationships get no access-control entries.
  void addRelationship(const std::string& name);
  // The catalog row of the relationship of this name (ignoring case).
  std::optional<StoredRow> findRelationship(const std::string& name);
  // Adds the catalog row of a new stored query (its kind in `flags`, under
  // the Tables container as Access files queries) with the next free query
  // id, and its access-control entries; returns the id. The MSysQueries
  // rows are the query writer's business.
  int32_t addQuery(const std::string& name, uint32_t flags);
  // Gives an object a new name, keeping everything else of its row; a
  // table's relationships (MSysRelationships) follow it to the new name.
  void rename(const StoredRow& row, const std::string& new_name);
  // Removes the object's catalog row, its access-control entries and, for a
  // query, its MSysQueries rows.
  void removeObject(const StoredRow& row);

  // A system table by name (nullptr when the file has none).
  std::shared_ptr<const TableDef> systemTable(const char* name);

  // The collation of the catalog's Name column: new text columns use it.
  uint16_t textSortOrder() const { return sort_order_; }
  uint8_t textSortVersion() const { return sort_version_; }

 private:
  void insertRow(std::shared_ptr<const TableDef> table, std::vector<Value> values);
  void renameInRelationships(const std::string& old_name, const std::string& new_name);
  // The catalog row of a new object in the Tables container.
  void insertObjectRow(int32_t id, const std::string& name, int16_t type, uint32_t flags,
                       const std::vector<uint8_t>& properties);
  // One access-control entry per account the Tables container lists.
  void grantAccess(int32_t id, int32_t rights);

  PageAllocator& alloc_;
  IndexMaintainer& indexes_;
  std::shared_ptr<const TableDef> objects_;
  int32_t tables_parent_ = 0;
  std::vector<uint8_t> owner_;
  uint16_t sort_order_ = 0x409;
  uint8_t sort_version_ = 0;
};

}  // namespace accessdb::write
