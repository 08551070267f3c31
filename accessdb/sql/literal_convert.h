// Layer: SQL. Converts an INSERT value, as written, to the type of the
// column it goes into, the way the Access engine converts a quoted literal:
// numbers from their text (with a "." decimal point; "," thousands
// separators allowed), dates in unambiguous forms (ISO 8601 "2024-03-01",
// "2024-03-01 13:45:10", "2024-03-01T13:45:10.250", the US form
// "3/1/2024 1:45:10 PM", "1-Mar-2024", times alone "13:45"), Yes/No from
// 1/0, -1, True/False, Yes/No, On/Off, GUIDs with or without braces.
//
// Errors are AccessError with Access's texts: "Data type mismatch in
// criteria expression." (not convertible), "Overflow." (a number out of the
// column's range), "The field is too small to accept the amount of data you
// attempted to add. Try inserting or pasting less data." (text or binary too
// long), and the decimal precision message.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>

#include "accessdb/database.h"
#include "accessdb/literal.h"
#include "accessdb/sql/statement.h"
#include "accessdb/value.h"

namespace accessdb::sql {

// Parses a date/time text into an OLE automation date; false when the text
// is not one of the accepted forms or not a valid calendar date.
bool ParseDateTime(const std::string& text, double& ole_days);

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);

// Parses a decimal number text exactly: digits * 10^-scale with the sign.
// False when the text is not a number. Exponents are applied to the scale.
bool ParseExactNumber(const std::string& text, __int128& digits, int& scale, bool& negative);

// Number of UTF-16 code units of a UTF-8 text (Access counts characters so).
size_t Utf16Length(const std::string& utf8);

// Access's messages used by the conversions and the executor.
inline constexpr const char* kTypeMismatch = "Data type mismatch in criteria expression.";
inline constexpr const char* kOverflow = "Overflow.";
inline constexpr const char* kFieldTooSmall =
    "The field is too small to accept the amount of data you attempted to add. Try inserting or "
    "pasting less data.";
inline constexpr const char* kDecimalPrecision =
    "The decimal field's precision is too small to accept the numeric you attempted to add.";

}  // namespace accessdb::sql
