// The Access engine's public surface: open a file, read its catalog and
// table definitions, stream a table's rows. With executor.h (statements),
// value.h, error.h, table_def.h, column_types.h, catalog.h and literal.h
// it is all the program outside the engine may include; the engine's
// layers below (file, format, page, record, index, table, query, sql,
// write) stay private to it.
//
// Below this header sit format/ (header, versions, passwords, page
// codecs), page/ (data pages, usage maps), record/ (rows, long values) and
// table/ (definitions, catalog, cursors); above it the SQL layer and
// platform/access/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/table_def.h"
#include "accessdb/value.h"

namespace accessdb {

// Known to the engine's layers only: the page cache and journal, and what
// the header page says (format/format_info.h).
class Pager;
struct FormatInfo;

// Byte 0x14 of the header page.
enum class JetVersion : uint8_t {
  Jet3,   // 0: Access 97, 2 KB pages, single-byte text in the file's code page
  Jet4,   // 1: Access 2000-2003 .mdb
  Ace12,  // 2: Access 2007 .accdb
  Ace14,  // 3: Access 2010 .accdb
  Ace16,  // 5: Access 2016 .accdb (large number, extended date/time)
  Ace17,  // 6: Access 2019/365 .accdb
};

// ---------------------------------------------------------------------------
// Catalog (MSysObjects)

namespace object_type {
inline constexpr int16_t kTable = 1;
inline constexpr int16_t kDatabase = 2;
inline constexpr int16_t kContainer = 3;
inline constexpr int16_t kOdbcLinkedTable = 4;
inline constexpr int16_t kQuery = 5;
inline constexpr int16_t kLinkedTable = 6;
inline constexpr int16_t kRelationship = 8;
}  // namespace object_type

namespace object_flag {
inline constexpr uint32_t kSystem = 0x80000000u;   // engine system table (MSysObjects, ...)
inline constexpr uint32_t kAccessSystem = 0x2u;    // system table made by Access (MSysAccessObjects, ...)
inline constexpr uint32_t kHidden = 0x8u;
}  // namespace object_flag

// Query kinds, kept in the upper bits of a query's Flags.
namespace query_kind {
inline constexpr uint32_t kSelect = 0x00;
inline constexpr uint32_t kCrosstab = 0x10;
inline constexpr uint32_t kDelete = 0x20;
inline constexpr uint32_t kUpdate = 0x30;
inline constexpr uint32_t kAppend = 0x40;
inline constexpr uint32_t kMakeTable = 0x50;
inline constexpr uint32_t kDataDefinition = 0x60;
inline constexpr uint32_t kPassThrough = 0x70;
inline constexpr uint32_t kUnion = 0x80;
inline constexpr uint32_t kMask = 0xF0;
}  // namespace query_kind

struct CatalogEntry {
  int32_t id = 0;          // Id (a table's id & 0xFFFFFF is its TDEF page)
  int32_t parent_id = 0;   // ParentId (the container)
  std::string name;        // Name
  int16_t type = 0;        // Type (object_type)
  uint32_t flags = 0;      // Flags
  std::string database;    // Database: the file of a linked table
  std::string foreign_name;  // ForeignName: the table's name in that file
  std::string connect;     // Connect: the ODBC string of an ODBC link

  uint32_t tdefPage() const { return uint32_t(id) & 0x00FFFFFFu; }
  bool isTable() const { return type == object_type::kTable; }
  bool isQuery() const { return type == object_type::kQuery; }
  bool isSystem() const { return flags & (object_flag::kSystem | object_flag::kAccessSystem); }
  uint32_t queryKind() const { return flags & query_kind::kMask; }
};

// ---------------------------------------------------------------------------
// Reading

// Streams the live rows of one table in storage order: data pages in the
// order of the table's usage map, rows by slot; deleted rows are skipped and
// overflow rows are followed. Values are decoded straight from the page into
// the cursor's reused Value buffers.
class TableCursor {
 public:
  virtual ~TableCursor() = default;
  // Moves to the next live row; false when there is none left.
  virtual bool next() = 0;
  // The current row, one Value per column of TableDef::columns (same order).
  // Valid until the next call of next().
  virtual const std::vector<Value>& row() const = 0;
  // Where the current row is stored (its slot, not the overflow target).
  virtual RowPointer position() const = 0;
};

struct OpenOptions {
  std::string password;      // database password ("" when none)
  bool read_write = false;   // the write half opens with true
  // Each commit is also made durable against a power cut, not only against
  // a crash of the program: the file, the journal and the journal's folder
  // are synced. For few, large statements (the program's DDL and bulk
  // portions); many small ones are faster without.
  bool full_sync = false;
};

// The version a file's header states, read by the engine without opening
// the database (the version byte lies before the header's masked part, so a
// password-protected file tells it too). False when the file cannot be read
// or is no Access database; opening it reports why.
bool ProbeJetVersion(const std::string& path, JetVersion* version);

class Database {
 public:
  // Opens the file read-only (OpenOptions::read_write is for the write half).
  // Errors (AccessError): "Could not find file '<path>'.", "Unrecognized
  // database format '<path>'.", "Not a valid password.".
  static std::unique_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
  virtual ~Database() = default;

  virtual const std::string& path() const = 0;
  // The version the header states (Access 97 is JetVersion::Jet3).
  virtual JetVersion version() const = 0;

  // For the engine's own layers: the header facts and the page cache. Both
  // types are incomplete outside the engine.
  virtual const FormatInfo& format() const = 0;
  virtual Pager& pager() = 0;

  // Every row of MSysObjects, in storage order.
  virtual const std::vector<CatalogEntry>& catalog() = 0;
  // The catalog entry of a table or query named `name` (case-insensitive,
  // tables, linked tables and queries only); nullptr when absent.
  virtual const CatalogEntry* findObject(const std::string& name) = 0;
  // True when the stored query with this object id declares parameters
  // (MSysQueries rows of attribute 2).
  virtual bool queryHasParameters(int32_t query_id) = 0;

  // The definition of a local table. Throws AccessError with Access's text
  // when no such table exists. Definitions are cached and shared.
  virtual std::shared_ptr<const TableDef> table(const std::string& name) = 0;
  // The definition stored at a TDEF page (system tables, complex-column tables).
  virtual std::shared_ptr<const TableDef> tableAtPage(uint32_t tdef_page, const std::string& name) = 0;

  // A cursor over the table's rows. With `resolve_complex`, complex columns
  // (attachments, multi-value) read as text listing their values; otherwise
  // they read as their integer ids.
  virtual std::unique_ptr<TableCursor> scan(std::shared_ptr<const TableDef> table,
                                            bool resolve_complex = true) = 0;

  // Number of live rows, counted by walking the data pages without decoding
  // values (the stored row count is not trusted after an interrupted write).
  virtual uint64_t countRows(const TableDef& table) = 0;

  // Drops the cached catalog and table definitions so that the next read
  // sees the file as it is now. The SQL layer calls it after every
  // statement that changes the schema; definitions handed out before stay
  // valid as they were.
  virtual void refreshCatalog() = 0;

  // Text of Access's "cannot find the input table or query" error for `name`.
  virtual std::string missingObjectMessage(const std::string& name) const = 0;
};

}  // namespace accessdb
