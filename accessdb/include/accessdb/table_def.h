// Table definitions as the engine reads them from a table's TDEF pages:
// columns with their stored type, flags and sizes, the indexes and the
// usage maps. Callers outside the engine read the columns (name, type,
// size, precision, flags); the engine's write half rebuilds the same bytes
// from the other members, so the comments name the stored field each one
// comes from.
//
// Part of the engine's public surface (see database.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace accessdb {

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

}  // namespace accessdb
