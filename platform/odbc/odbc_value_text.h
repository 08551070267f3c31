// ODBC back end, value text forms: the exact text of decimals, dates, GUIDs
// and bytes, read from the driver and written into statements. Pure
// functions; every conversion is exact (no floating point in between).
#pragma once

#include <optional>
#include <string>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

// "-123.4500" -> unscaled -1234500, scale 4. The result is brought to
// `scale` (more digits are rounded half away from zero, fewer are padded);
// precision is the digit count needed, at least `min_precision`. Empty on
// malformed text or more than 38 digits.
std::optional<Decimal> ParseDecimal(const std::string& text, int scale, int min_precision = 1);
// Exact text, "-1234.5600" for unscaled -12345600 scale 4; no exponent.
std::string DecimalText(const Decimal& d);

// Shortest text that reads back as the same double ("0.1", "1E+300").
std::string DoubleText(double v);

// "hh:mm:ss[.fffffff]" -> DateTime on 1899-12-30. Empty when malformed.
std::optional<DateTime> ParseTimeOfDay(const std::string& text);
// "yyyy-mm-dd hh:mm:ss[.fffffff]": the fraction with as many digits as it
// needs (none when zero).
std::string DateTimeText(const DateTime& t);
// ISO 8601 "yyyy-mm-ddThh:mm:ss.fffffff", for CAST in statement text;
// with "+hh:mm" when offset_minutes is set.
std::string DateTimeIsoText(const DateTime& t, bool with_offset);

// "6F9619FF-8B86-D011-B42D-00C04FC964FF", braces optional. Empty when
// malformed.
std::optional<Guid> ParseGuid(const std::string& text);
// Upper-case, without braces.
std::string GuidText(const Guid& g);

// Upper-case hex, no prefix.
std::string HexText(const Bytes& b);

// The text a value takes when it is stored in a character column: what
// ADO's conversions give (Booleans "True"/"False", GUIDs braced, bytes in
// hex), with numbers and dates in the invariant forms above.
std::string ValueAsText(const Value& v);

}  // namespace ferrolink::data::odbc
