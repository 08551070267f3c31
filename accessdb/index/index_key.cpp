// Index key encoding per column type. The rules, by type:
//   Byte                 the byte (inverted when descending)
//   Integer, Long, Large Number, Currency, complex ids
//                        big-endian two's complement, top bit flipped
//   Single, Double, Date/Time
//                        big-endian IEEE; positive: top bit flipped,
//                        negative: every bit inverted
//   Decimal              sign byte + 16-byte big-endian magnitude, see below
//   Yes/No               one byte: 00 Yes, FF No (ascending)
//   Replication ID, Binary
//                        8-byte groups each followed by a length byte
//                        (09 = more follows), the last group zero-padded
//   Text, Memo           text_key.cpp
#include "accessdb/index/index_key.h"

#include <cmath>
#include <cstring>

#include "accessdb/index/text_key.h"

namespace accessdb {
namespace {

constexpr uint8_t kAscStart = 0x7F;
constexpr uint8_t kDescStart = 0x80;
constexpr uint8_t kAscNull = 0x00;
constexpr uint8_t kDescNull = 0xFF;

[[noreturn]] void CannotKey(const IndexKeyColumn& column, const char* what) {
  throw AccessError("Cannot build an index key for field '" + column.name + "': " + what + ".");
}

void AppendBigEndian(uint64_t v, int bytes, std::vector<uint8_t>& out) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void InvertTail(std::vector<uint8_t>& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) out[i] = uint8_t(~out[i]);
}

void AppendInteger(int64_t v, int bytes, bool ascending, std::vector<uint8_t>& out) {
  size_t start = out.size();
  AppendBigEndian(uint64_t(v), bytes, out);
  out[start] ^= 0x80;
  if (!ascending) InvertTail(out, start);
}

void AppendFloating(uint64_t bits, int bytes, bool ascending, std::vector<uint8_t>& out) {
  size_t start = out.size();
  AppendBigEndian(bits, bytes, out);
  bool negative = out[start] & 0x80;
  if (!negative) out[start] ^= 0x80;
  if (negative == ascending) InvertTail(out, start);
}

// Binary and GUID values: groups of 8 bytes, each followed by 09 when more
// data follows, the last one padded with zeros and followed by its length.
// Descending inverts the data and the final length, not the 09 markers.
void AppendGeneralBinary(const uint8_t* data, size_t len, bool ascending, std::vector<uint8_t>& out) {
  size_t pos = 0;
  while (len - pos > 8) {
    for (size_t i = 0; i < 8; ++i) out.push_back(ascending ? data[pos + i] : uint8_t(~data[pos + i]));
    out.push_back(0x09);
    pos += 8;
  }
  size_t rest = len - pos;
  if (rest > 0) {
    size_t start = out.size();
    for (size_t i = 0; i < 8; ++i) out.push_back(i < rest ? data[pos + i] : 0);
    out.push_back(uint8_t(rest));
    if (!ascending) InvertTail(out, start);
  }
}

// Decimal: a sign byte and the unsigned 16-byte magnitude at the column's
// scale. Access 2007 and later: positive FF+magnitude, negative 00+inverted
// magnitude (both directions flip together). Jet 3/4 had the sign byte fixed
// after the inversion, which orders descending negatives oddly; files keep
// the order they were built with.
void AppendDecimal(const IndexKeyColumn& column, const Value& value, std::vector<uint8_t>& out) {
  __int128 unscaled = value.unscaled;
  int scale = value.kind == ValueKind::Currency ? 4 : value.scale;
  if (value.kind == ValueKind::Int) {
    unscaled = value.integer;
    scale = 0;
  }
  while (scale < column.scale) {
    unscaled *= 10;
    ++scale;
  }
  while (scale > column.scale) {
    unscaled /= 10;  // the writer rounds to the column's scale before this
    --scale;
  }
  bool negative = unscaled < 0;
  unsigned __int128 magnitude = negative ? (unsigned __int128)(-unscaled) : (unsigned __int128)unscaled;
  size_t start = out.size();
  out.push_back(negative ? 0x80 : 0x00);
  for (int i = 15; i >= 0; --i) out.push_back(uint8_t(magnitude >> (8 * i)));
  if (column.legacy_numeric) {
    if (negative == column.ascending) InvertTail(out, start);
    out[start] = negative ? 0x00 : 0xFF;
  } else {
    out[start] = 0xFF;
    if (negative == column.ascending) InvertTail(out, start);
  }
}

int64_t IntegerOf(const IndexKeyColumn& column, const Value& v) {
  switch (v.kind) {
    case ValueKind::Int: return v.integer;
    case ValueKind::Bool: return v.boolean ? -1 : 0;
    case ValueKind::Currency:
    case ValueKind::Decimal: {
      __int128 u = v.unscaled;
      for (int s = v.scale; s > 0; --s) u /= 10;
      return int64_t(u);
    }
    case ValueKind::Double: return int64_t(std::llround(v.real));
    default: CannotKey(column, "the value is not a number");
  }
}

double DoubleOf(const IndexKeyColumn& column, const Value& v) {
  switch (v.kind) {
    case ValueKind::Double:
    case ValueKind::Date: return v.real;
    case ValueKind::Int: return double(v.integer);
    case ValueKind::Currency:
    case ValueKind::Decimal: {
      double d = double(v.unscaled);
      for (int s = v.scale; s > 0; --s) d /= 10;
      return d;
    }
    default: CannotKey(column, "the value is not a number");
  }
}

}  // namespace

TextSortOrder SortOrderOfColumn(const FormatInfo& format, uint16_t sort_order, uint8_t sort_version) {
  if (format.isJet3()) return TextSortOrder::General97;
  if (sort_order == 0) {
    // Not recorded: the format's default collation.
    return format.version >= JetVersion::Ace14 ? TextSortOrder::General : TextSortOrder::GeneralLegacy;
  }
  return sort_version == 1 ? TextSortOrder::General : TextSortOrder::GeneralLegacy;
}

IndexKeyRecipe MakeIndexKeyRecipe(const FormatInfo& format, const TableDef& table,
                              const RealIndexDef& index, const std::vector<uint8_t>& sort_versions) {
  IndexKeyRecipe recipe;
  for (const IndexColumn& ic : index.columns) {
    IndexKeyColumn kc;
    kc.ascending = ic.ascending;
    const ColumnDef* def = nullptr;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number == ic.column_number) {
        def = &table.columns[i];
        kc.value_index = i;
        break;
      }
    }
    if (!def) {
      throw AccessError("Index of table '" + table.name + "' names a column that does not exist.");
    }
    kc.type = def->type;
    kc.name = def->name;
    kc.scale = def->scale;
    kc.legacy_numeric = !format.isAce();
    if (def->type == ColumnType::Text || def->type == ColumnType::Memo) {
      uint8_t version = kc.value_index < sort_versions.size()
                            ? sort_versions[kc.value_index]
                            : (format.version >= JetVersion::Ace14 ? 1 : 0);
      kc.sort_order = SortOrderOfColumn(format, def->sort_order, version);
      bool known = format.isJet3() || ((def->sort_order == 0 || def->sort_order == 0x409) && version <= 1);
      if (!known && recipe.unsupported.empty())
        recipe.unsupported = "field '" + def->name + "' uses a text sort order other than General";
    }
    switch (def->type) {
      case ColumnType::Ole:
      case ColumnType::ExtDateTime:
      case ColumnType::Unknown0D:
      case ColumnType::Unknown0E:
      case ColumnType::Unknown11:
        if (recipe.unsupported.empty())
          recipe.unsupported = "field '" + def->name + "' has a type whose index keys are not known";
        break;
      default:
        break;
    }
    recipe.columns.push_back(kc);
  }
  return recipe;
}

bool IsNullForIndex(const IndexKeyColumn& column, const Value& value) {
  return column.type != ColumnType::Boolean && value.isNull();
}

void AppendColumnKey(const IndexKeyColumn& column, const Value& value, std::vector<uint8_t>& out) {
  bool asc = column.ascending;
  if (column.type == ColumnType::Boolean) {
    bool yes = value.kind == ValueKind::Bool ? value.boolean
               : value.kind == ValueKind::Int ? value.integer != 0
                                              : false;
    out.push_back(asc ? kAscStart : kDescStart);
    out.push_back(yes == asc ? 0x00 : 0xFF);
    return;
  }
  if (value.isNull()) {
    out.push_back(asc ? kAscNull : kDescNull);
    return;
  }
  out.push_back(asc ? kAscStart : kDescStart);
  switch (column.type) {
    case ColumnType::Byte: {
      uint8_t b = uint8_t(IntegerOf(column, value));
      out.push_back(asc ? b : uint8_t(~b));
      return;
    }
    case ColumnType::Integer:
      AppendInteger(IntegerOf(column, value), 2, asc, out);
      return;
    case ColumnType::Long:
    case ColumnType::Complex:
      AppendInteger(IntegerOf(column, value), 4, asc, out);
      return;
    case ColumnType::BigInt:
      AppendInteger(IntegerOf(column, value), 8, asc, out);
      return;
    case ColumnType::Currency: {
      int64_t units = 0;
      if (value.kind == ValueKind::Currency || value.kind == ValueKind::Decimal) {
        __int128 u = value.unscaled;
        int scale = value.scale;
        while (scale < 4) { u *= 10; ++scale; }
        while (scale > 4) { u /= 10; --scale; }
        units = int64_t(u);
      } else if (value.kind == ValueKind::Int) {
        units = value.integer * 10000;
      } else {
        units = int64_t(std::llround(DoubleOf(column, value) * 10000.0));
      }
      AppendInteger(units, 8, asc, out);
      return;
    }
    case ColumnType::Single: {
      float f = float(DoubleOf(column, value));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      AppendFloating(bits, 4, asc, out);
      return;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      double d = DoubleOf(column, value);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      AppendFloating(bits, 8, asc, out);
      return;
    }
    case ColumnType::Numeric:
      if (value.kind != ValueKind::Decimal && value.kind != ValueKind::Currency &&
          value.kind != ValueKind::Int)
        CannotKey(column, "the value is not a decimal number");
      AppendDecimal(column, value, out);
      return;
    case ColumnType::Guid:
      if (value.kind != ValueKind::Guid) CannotKey(column, "the value is not a replication ID");
      AppendGeneralBinary(value.guid.data(), value.guid.size(), asc, out);
      return;
    case ColumnType::Binary:
      if (value.kind != ValueKind::Bytes) CannotKey(column, "the value is not binary");
      AppendGeneralBinary(value.bytes.data(), value.bytes.size(), asc, out);
      return;
    case ColumnType::Text:
    case ColumnType::Memo:
      if (value.kind != ValueKind::Text) CannotKey(column, "the value is not text");
      AppendTextKey(Utf8ToUtf16(value.text), column.sort_order, asc, out);
      return;
    default:
      CannotKey(column, "its type cannot be indexed");
  }
}

std::vector<uint8_t> MakeIndexKey(const IndexKeyRecipe& recipe, const std::vector<Value>& row) {
  std::vector<uint8_t> key;
  key.reserve(16 * recipe.columns.size());
  for (const IndexKeyColumn& c : recipe.columns) {
    if (c.value_index >= row.size()) throw AccessError("Index key: the row has too few values.");
    AppendColumnKey(c, row[c.value_index], key);
  }
  return key;
}

}  // namespace accessdb
