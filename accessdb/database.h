// The Access engine's public read API: open a file, read its catalog and
// table definitions, stream a table's rows.
//
// Layer: top of the engine's read half. Everything the program, the tool and
// the SQL layer read from an Access file comes through here. Below it sit
// format/ (header, versions, passwords, page codecs), page/ (data pages,
// usage maps), record/ (rows, long values) and table/ (definitions, catalog,
// cursors); above it the SQL layer and platform/access/.
//
// The structs below mirror what the file stores (numbers, offsets, flags) so
// that the write half can rebuild the same bytes; the comments name the
// stored field each member comes from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/value.h"

namespace accessdb {

class Pager;

// ---------------------------------------------------------------------------
// File format

// Byte 0x14 of the header page.
enum class JetVersion : uint8_t {
  Jet3,   // 0: Access 97, 2 KB pages, single-byte text in the file's code page
  Jet4,   // 1: Access 2000-2003 .mdb
  Ace12,  // 2: Access 2007 .accdb
  Ace14,  // 3: Access 2010 .accdb
  Ace16,  // 5: Access 2016 .accdb (large number, extended date/time)
  Ace17,  // 6: Access 2019/365 .accdb
};

struct FormatInfo {
  JetVersion version = JetVersion::Jet4;
  uint32_t page_size = 4096;   // 2048 for Jet3
  uint16_t code_page = 1252;   // header 0x3C: the code page of Jet3 text
  uint32_t sort_order = 0x409; // header 0x3A (Jet3) / 0x6E (Jet4+): default collation
  uint32_t database_key = 0;   // header 0x3E: non-zero when Jet pages are RC4-encoded
  double creation_date = 0;    // header 0x72 (Jet4+): OLE date, also the password mask
  bool office_encrypted = false;  // .accdb encrypted with a database password

  bool isJet3() const { return version == JetVersion::Jet3; }
  bool isAce() const { return version >= JetVersion::Ace12; }
  // Size in bytes of the row-layout counters (column count, var offsets).
  int offsetSize() const { return isJet3() ? 1 : 2; }
};

// ---------------------------------------------------------------------------
// Table definitions (TDEF pages)

// The stored column type byte.
enum class ColumnType : uint8_t {
  Boolean = 0x01,
  Byte = 0x02,
  Integer = 0x03,      // 16 bit
  Long = 0x04,         // 32 bit
  Currency = 0x05,     // 64 bit, 1/10000 units
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,     // OLE date double
  Binary = 0x09,       // up to 255 bytes (510 in ACE)
  Text = 0x0A,         // up to 255 characters
  Ole = 0x0B,          // long binary
  Memo = 0x0C,         // long text
  Unknown0D = 0x0D,
  Unknown0E = 0x0E,
  Guid = 0x0F,         // replication id, 16 bytes
  Numeric = 0x10,      // Decimal: 17 bytes, sign byte then 4 x 32 bit
  Unknown11 = 0x11,
  Complex = 0x12,      // attachment / multi-value / version history: 32-bit id
  BigInt = 0x13,       // Large Number (ACE 16)
  ExtDateTime = 0x14,  // Date/Time Extended (ACE 16): 42 ASCII bytes
};

// Column flag byte of the TDEF column entry.
namespace column_flag {
inline constexpr uint8_t kFixed = 0x01;        // stored in the fixed part of the row
inline constexpr uint8_t kNullable = 0x02;     // not "Required"
inline constexpr uint8_t kAutoLong = 0x04;     // AutoNumber (Long)
inline constexpr uint8_t kReplication = 0x10;
inline constexpr uint8_t kAutoGuid = 0x40;     // AutoNumber (Replication ID)
inline constexpr uint8_t kHyperlink = 0x80;    // Memo shown as a hyperlink
}  // namespace column_flag

// Second flag byte (Jet4+).
namespace column_extra_flag {
inline constexpr uint8_t kCompressedUnicode = 0x01;
inline constexpr uint8_t kCalculated = 0xC0;   // ACE 14 calculated column
}  // namespace column_extra_flag

struct ColumnDef {
  std::string name;
  ColumnType type = ColumnType::Text;
  uint8_t flags = 0;         // column_flag
  uint8_t extra_flags = 0;   // column_extra_flag (Jet4+)
  uint16_t number = 0;       // col_num: bit in the null mask (counts deleted columns)
  uint16_t tdef_index = 0;   // position in the TDEF's column list
  uint16_t fixed_offset = 0; // offset_F: byte offset of a fixed column after the column count
  uint16_t var_index = 0;    // offset_V: entry of a variable column in the row's var table
  uint16_t length = 0;       // col_len in bytes (Text in Jet4+: 2 per character; 0 for long values)
  uint8_t precision = 0;     // Numeric
  uint8_t scale = 0;         // Numeric
  uint16_t sort_order = 0;   // Text/Memo collation (Jet4+), 0x409 = General
  uint16_t code_page = 0;    // Text/Memo code page (Jet3)
  uint32_t complex_id = 0;   // Complex: the ComplexID in MSysComplexColumns

  bool isFixed() const { return flags & column_flag::kFixed; }
  bool isNullable() const { return flags & column_flag::kNullable; }
  bool isAutoNumber() const { return flags & (column_flag::kAutoLong | column_flag::kAutoGuid); }
  bool isHyperlink() const { return type == ColumnType::Memo && (flags & column_flag::kHyperlink); }
  bool isCompressedUnicode() const { return extra_flags & column_extra_flag::kCompressedUnicode; }
  bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
  // ACE 14 calculated column: its stored bytes wrap the value (see
  // record/column_decoder.h).
  bool isCalculated() const { return extra_flags & column_extra_flag::kCalculated; }
  // Characters for Text (Jet4+ stores two bytes each), bytes otherwise.
  uint32_t sizeInUnits(bool jet3) const {
    return (type == ColumnType::Text && !jet3) ? length / 2u : length;
  }
};

// A row address: data page number and row slot on it. Stored as one 32-bit
// "data pointer" (page << 8 | row).
struct RowPointer {
  uint32_t page = 0;
  uint8_t row = 0;
  static RowPointer fromDataPointer(uint32_t dp) { return {dp >> 8, uint8_t(dp & 0xFF)}; }
  uint32_t dataPointer() const { return (page << 8) | row; }
  bool isNull() const { return page == 0; }
  bool operator==(const RowPointer&) const = default;
};

struct IndexColumn {
  uint16_t column_number = 0;  // ColumnDef::number
  bool ascending = true;
};

// A physical ("real") index: the B-tree the rows are filed in.
namespace index_flag {
inline constexpr uint8_t kUnique = 0x01;
inline constexpr uint8_t kIgnoreNulls = 0x02;
inline constexpr uint8_t kRequired = 0x08;
}  // namespace index_flag

struct RealIndexDef {
  uint32_t number = 0;            // position in the TDEF's real-index list
  std::vector<IndexColumn> columns;  // up to 10
  RowPointer usage_map;           // row holding the index's page usage map
  uint32_t first_page = 0;        // root page of the index
  uint8_t flags = 0;              // index_flag
  uint32_t entry_count = 0;       // num_idx_rows of the TDEF header block
};

// A logical index: what the user sees (name, primary key, foreign key). Several
// logical indexes may share one real index.
struct LogicalIndexDef {
  std::string name;
  uint32_t number = 0;        // index_num
  uint32_t real_index = 0;    // index_num2: RealIndexDef::number
  uint8_t type = 0;           // 1 primary key, 2 foreign key, 0 other
  uint8_t rel_table_type = 0;
  int32_t rel_index = -1;     // foreign key: logical index in the other table
  uint32_t rel_table_page = 0;
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

// The usage maps of one long-value column (Memo/OLE), listed after the indexes.
struct ColumnUsageMaps {
  uint16_t column_number = 0;
  RowPointer owned_pages;
  RowPointer free_pages;
};

struct TableDef {
  std::string name;
  uint32_t tdef_page = 0;          // first TDEF page (also the table's object id & 0xFFFFFF)
  uint8_t table_type = 0x4E;       // 0x4E user table, 0x53 system table
  uint32_t row_count = 0;          // num_rows as stored
  uint32_t next_autonumber = 0;    // next value of the AutoNumber (Long) column
  uint32_t next_complex_autonumber = 0;  // shared by the complex columns (ACE)
  uint16_t max_columns = 0;        // columns a row can have, deleted ones included
  uint16_t var_column_count = 0;
  std::vector<ColumnDef> columns;  // in column-number order (the order of SELECT *)
  std::vector<RealIndexDef> real_indexes;
  std::vector<LogicalIndexDef> logical_indexes;
  RowPointer owned_pages;          // usage map: data pages of the table
  RowPointer free_pages;           // usage map: its pages with free space
  std::vector<ColumnUsageMaps> column_usage_maps;

  // Column by name, case-insensitive; nullptr when absent.
  const ColumnDef* findColumn(const std::string& name) const;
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
};

class Database {
 public:
  // Opens the file read-only (OpenOptions::read_write is for the write half).
  // Errors (AccessError): "Could not find file '<path>'.", "Unrecognized
  // database format '<path>'.", "Not a valid password.".
  static std::unique_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
  virtual ~Database() = default;

  virtual const FormatInfo& format() const = 0;
  virtual const std::string& path() const = 0;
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

  // Text of Access's "cannot find the input table or query" error for `name`.
  virtual std::string missingObjectMessage(const std::string& name) const = 0;
};

}  // namespace accessdb
