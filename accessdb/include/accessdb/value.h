// Engine values: what one column of one row holds once decoded.
//
// Layer: shared by every layer of the Access engine above the pages (record
// decoding fills Values, the SQL layer and the write path consume them). No
// dependency on anything but the standard library.
//
// A Value is a plain struct rather than a std::variant on purpose: a table
// cursor keeps one Value per column and overwrites it row after row, so the
// text and byte buffers keep their capacity and streaming a table allocates
// nothing per row once the buffers have grown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace accessdb {

enum class ValueKind : uint8_t {
  Null,
  Bool,      // Yes/No
  Int,       // Byte, Integer, Long, Large Number (BigInt), complex-column ids
  Double,    // Single (widened exactly) and Double
  Text,      // Text, Memo, Hyperlink, readable complex values; UTF-8
  Bytes,     // Binary, OLE Object
  Decimal,   // Decimal (Numeric): unscaled * 10^-scale
  Currency,  // Currency: integer count of 1/10000 units (unscaled with scale 4)
  Date,      // Date/Time: OLE automation date, days since 1899-12-30 with fraction
  ExtDate,   // Date/Time Extended (ACE 16+): exact calendar fields below
  Guid,      // Replication ID
};

// Calendar fields of an extended date/time (0001-01-01 .. 9999-12-31, 100 ns).
struct ExtendedDate {
  int32_t year = 1;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;  // multiple of 100
  bool operator==(const ExtendedDate&) const = default;
};

struct Value {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  bool single = false;       // Double that was stored as a Single (formats as float)
  int64_t integer = 0;       // Int
  double real = 0;           // Double; Date (OLE date)
  __int128 unscaled = 0;     // Decimal and Currency
  uint8_t precision = 0;     // Decimal (Currency: 19)
  uint8_t scale = 0;         // Decimal (Currency: 4)
  std::string text;          // Text (UTF-8)
  std::vector<uint8_t> bytes;  // Bytes
  ExtendedDate ext_date;     // ExtDate
  std::array<uint8_t, 16> guid{};  // Guid, in textual order {00112233-4455-6677-8899-AABBCCDDEEFF}

  bool isNull() const { return kind == ValueKind::Null; }

  void setNull() { kind = ValueKind::Null; }
  void setBool(bool b) { kind = ValueKind::Bool; boolean = b; }
  void setInt(int64_t v) { kind = ValueKind::Int; integer = v; }
  void setDouble(double v) { kind = ValueKind::Double; real = v; single = false; }
  void setSingle(float v) { kind = ValueKind::Double; real = v; single = true; }
  void setDate(double ole_days) { kind = ValueKind::Date; real = ole_days; }
  void setCurrency(int64_t ten_thousandths) {
    kind = ValueKind::Currency; unscaled = ten_thousandths; precision = 19; scale = 4;
  }
  void setDecimal(__int128 v, uint8_t prec, uint8_t sc) {
    kind = ValueKind::Decimal; unscaled = v; precision = prec; scale = sc;
  }
  // Text and Bytes are filled in place: set the kind and assign to text/bytes.
  std::string& setText() { kind = ValueKind::Text; text.clear(); return text; }
  std::vector<uint8_t>& setBytes() { kind = ValueKind::Bytes; bytes.clear(); return bytes; }
};

// Splits an OLE automation date into calendar fields. Access counts days from
// 1899-12-30; before that day the fraction still counts forward from midnight
// (-1.25 is 1899-12-29 06:00), which is why the integer and fractional parts
// are taken apart by sign and not by floor(). Times are rounded to the
// nearest second; out-of-range values (|days| > 3e6) are clamped.
ExtendedDate OleDateToCalendar(double ole_days);

// The same in milliseconds precision for callers that keep fractions.
ExtendedDate OleDateToCalendarMillis(double ole_days);

// Formats a value the way the engine's tool writes it to CSV (without quoting):
// integers plain, doubles in shortest round-trip form, currency and decimal
// with exactly their scale, dates as YYYY-MM-DD HH:MM:SS, Yes/No as 1/0,
// bytes as upper-case hex, GUIDs as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string FormatValue(const Value& v);

// Decimal text of unscaled * 10^-scale ("-12.3400" for -123400, scale 4).
std::string FormatScaled(__int128 unscaled, int scale);

}  // namespace accessdb
