// Column type names and codes (see column_types.h).
#include "accessdb/column_types.h"

#include "accessdb/record/row_layout.h"

namespace accessdb {

std::string AccessTypeName(const ColumnDef& c) {
  switch (c.type) {
    case ColumnType::Boolean: return "Yes/No";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return (c.flags & column_flag::kAutoLong) ? "AutoNumber" : "Long Integer";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "Date/Time";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Text: return "Text";
    case ColumnType::Ole: return "OLE Object";
    case ColumnType::Memo: return c.isHyperlink() ? "Hyperlink" : "Memo";
    case ColumnType::Guid: return (c.flags & column_flag::kAutoGuid) ? "AutoNumber (Replication ID)" : "Replication ID";
    case ColumnType::Numeric: return "Decimal";
    case ColumnType::Complex: return "Complex";
    case ColumnType::BigInt: return "Large Number";
    case ColumnType::ExtDateTime: return "Date/Time Extended";
    default: return "Unknown";
  }
}

uint32_t ColumnSize(const ColumnDef& c, JetVersion version) {
  switch (c.type) {
    case ColumnType::Text:
      // A calculated column's length counts the 23 bytes of its wrapper.
      if (c.isCalculated() && c.length >= 23) return (c.length - 23u) / (version == JetVersion::Jet3 ? 1u : 2u);
      return c.sizeInUnits(version == JetVersion::Jet3);
    case ColumnType::Memo:
    case ColumnType::Ole: return 0;
    case ColumnType::Boolean: return 1;
    case ColumnType::Binary: return c.length;
    default: return FixedSize(c);
  }
}

int16_t AdoTypeOf(const ColumnDef& c) {
  switch (c.type) {
    case ColumnType::Boolean: return 11;
    case ColumnType::Byte: return 17;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 3;
    case ColumnType::Currency: return 6;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 5;
    case ColumnType::DateTime: return 7;
    case ColumnType::Binary: return c.isFixed() ? 128 : 204;
    case ColumnType::Text: return 202;
    case ColumnType::Ole: return 205;
    case ColumnType::Memo: return 203;
    case ColumnType::Guid: return 72;
    case ColumnType::Numeric: return 131;
    case ColumnType::Complex: return 203;
    case ColumnType::BigInt: return 20;
    case ColumnType::ExtDateTime: return 135;
    default: return 204;
  }
}

}  // namespace accessdb
