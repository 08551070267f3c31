// The properties Access keeps for a table and its columns (Format, Caption,
// Expression, ResultType, ...): the LvProp long value of the table's row in
// MSysObjects.
//
// Layer: table. The block starts with "MR2\0" (Jet 4 and later) or "KKD\0"
// (Jet 3), then chunks of [length:4][kind:2][body]: kind 0x80 lists the
// property names ([length:2][name]...), kind 0x00 holds the table's own
// values and kind 0x01 one column's values. A value chunk starts with the
// name of what it describes ([length:4 of this part][length:2][name]), then
// values [length:2][flags:1][type:1][name index:2][size:2][bytes]. Names are
// UCS-2 (Jet 4 and later) or in the file's code page (Jet 3).
//
// Calculated columns (ACE 14 and later) store their values wrapped; the
// column's "ResultType" property (a Byte holding a column type code) says
// what the wrapped value is.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "accessdb/column_defaults.h"
#include "accessdb/database.h"

namespace accessdb {

struct StoredProperty {
  uint8_t type = 0;            // a column type code (ColumnType)
  std::vector<uint8_t> bytes;  // the value as a row would store it
};

// Property name (upper-cased) -> value.
using PropertyMap = std::map<std::string, StoredProperty>;

struct ObjectProperties {
  PropertyMap table;                          // kind 0x00
  std::map<std::string, PropertyMap> columns;  // kind 0x01, by upper-cased column name
};

// Parses an LvProp block. False (with what was read so far kept) when the
// block is not one or runs past its bytes; never reads outside them.
bool ParseObjectProperties(const uint8_t* data, size_t size, const FormatInfo& format, ObjectProperties* out);

// Gives each calculated column of `table` the type its ResultType property
// names (a known type, stored the same way: a long value or not); a
// Decimal result keeps 28 digits, as Access computes it. Columns without
// the property keep their stored type.
void ApplyResultTypes(TableDef& table, const ObjectProperties& properties);

// The text of each column's DefaultValue property (kept as Text or Memo),
// one per column of `table` in its order, "" for a column without one.
std::vector<std::string> ColumnDefaultValues(const TableDef& table, const ObjectProperties& properties,
                                             const FormatInfo& format);

// The same, read from the table's row in MSysObjects: ReadColumnDefaults
// in accessdb/column_defaults.h (for tools, tests and the program; the write
// path reads the row itself).

}  // namespace accessdb
