// Index keys: the bytes an index entry holds for one row, built from the
// row's values column by column.
//
// Layer: index keys. Uses text_key (text columns) and the table definitions
// of database.h; used by the index tree, the maintenance API and the check.
//
// Each column contributes a start flag (7F ascending, 80 descending) and its
// value's bytes in an order-preserving form, or one null flag (00 ascending,
// FF descending). Multi-byte numbers are big-endian with the sign bit
// flipped; descending columns invert their bytes. Yes/No columns are never
// null: a missing value files as No.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/index/text_key_codes.h"

namespace accessdb {

// How one column of an index is keyed.
struct IndexKeyColumn {
  ColumnType type = ColumnType::Long;
  bool ascending = true;
  TextSortOrder sort_order = TextSortOrder::GeneralLegacy;  // Text/Memo
  uint8_t scale = 0;               // Numeric
  bool legacy_numeric = false;     // Jet3/Jet4 files order negative decimals differently
  size_t value_index = 0;          // position of the column's value in a row
  std::string name;                // for messages
};

// The key recipe of one real index of a table.
struct IndexKeyRecipe {
  std::vector<IndexKeyColumn> columns;
  // Empty when every column type can be keyed; otherwise why not (an index
  // with such a column can be read and checked for order, not rebuilt).
  std::string unsupported;
};

// The text sort order a Text/Memo column's keys use. `sort_version` is the
// version byte stored beside the column's collation (0 legacy, 1 current).
TextSortOrder SortOrderOfColumn(const FormatInfo& format, uint16_t sort_order, uint8_t sort_version);

// Builds the key recipe of `index` from the table's column definitions.
// `sort_versions` gives the collation version byte per column (by position in
// TableDef::columns); missing entries use the file format's default.
IndexKeyRecipe MakeIndexKeyRecipe(const FormatInfo& format, const TableDef& table,
                              const RealIndexDef& index,
                              const std::vector<uint8_t>& sort_versions = {});

// Appends the key of one value. Throws AccessError when the value cannot be
// keyed for the column (wrong kind, unsupported type).
void AppendColumnKey(const IndexKeyColumn& column, const Value& value, std::vector<uint8_t>& out);

// The whole key of a row (values in TableDef::columns order).
std::vector<uint8_t> MakeIndexKey(const IndexKeyRecipe& recipe, const std::vector<Value>& row);

// Whether the value of this column counts as null for the index (Yes/No
// columns never do).
bool IsNullForIndex(const IndexKeyColumn& column, const Value& value);

}  // namespace accessdb
