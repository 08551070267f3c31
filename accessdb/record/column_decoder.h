// Decoding one column of a stored row into a Value.
//
// Layer: record. Works on the bytes RowLayout locates; long values are
// fetched through ReadLongValue. Text becomes UTF-8 (Jet4+ UCS-2 with
// Unicode compression, Jet3 in the column's or the file's code page).
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/record/row_layout.h"

namespace accessdb {

class Pager;

class ColumnDecoder {
 public:
  ColumnDecoder(Pager& pager, const FormatInfo& format) : pager_(pager), format_(format) {}

  // Fills `out` with the value of `column` in the parsed row.
  void decode(const RowLayout& row, const ColumnDef& column, Value& out);

  // Decodes bytes already located (used for complex tables and tests).
  void decodeBytes(const ColumnDef& column, const uint8_t* data, size_t length, Value& out);

 private:
  void decodeText(const ColumnDef& column, const uint8_t* data, size_t length, std::string& out);
  // A calculated column's value, by its result type: a memo's long value
  // holds the wrapper, a Yes/No is a byte in it, a Decimal has its own
  // short layout (DecodeCalculatedDecimal), the rest as stored plainly.
  void decodeCalculated(const ColumnDef& column, const uint8_t* data, size_t length, Value& out);
  Pager& pager_;
  const FormatInfo& format_;
  std::vector<uint8_t> scratch_;  // long values, reused between rows
};

// The Decimal column's 17 bytes: sign byte (0x80 negative) then the 96..128
// bit magnitude as four 32-bit little-endian words, most significant first.
__int128 DecodeNumericMagnitude(const uint8_t* p, bool* negative);

// A calculated column's stored bytes: 16 bytes of header, the value's
// length at byte 16, the value from byte 20. Narrows (p, n) to the value;
// bytes too short to hold the wrapper are left as they are.
void UnwrapCalculated(const uint8_t** p, size_t* n);

// A calculated Decimal's unwrapped bytes: [length:2][scale:1][negative:1]
// then the magnitude, little-endian in 8-byte groups, the most significant
// group first (a leading 4-byte group when the length is not a multiple of
// 8). False when the bytes do not hold one.
bool DecodeCalculatedDecimal(const uint8_t* p, size_t n, Value& out);

// Parses Date/Time Extended text ("<days since 0001-01-01>:<fraction of the
// day in 10^-precision seconds>:<precision>", digits zero-padded).
bool ParseExtendedDate(const uint8_t* p, size_t n, ExtendedDate* out);

}  // namespace accessdb
