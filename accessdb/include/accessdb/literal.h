// A value as a statement writes it (a quoted text, a number, a #date#,
// True/False), and its conversion to the type of the column it goes into,
// the way the Access engine converts an INSERT value. The program's bulk
// path hands the engine values so too when it has them only as text.
//
// Part of the engine's public surface (defined in sql/literal_convert.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "accessdb/table_def.h"
#include "accessdb/value.h"

namespace accessdb::sql {

struct Literal {
  enum class Kind { Null, Text, Number, Date, Boolean } kind = Kind::Null;
  std::string text;       // Text, Number (with its sign), Date (between the #)
  bool boolean = false;
  size_t position = 0;    // where the statement wrote it
};

// Fills `out` with the value `literal` takes in `column`. A Null literal
// gives a Null value (Yes/No columns: No, as Access stores them). Errors are
// AccessError with Access's texts ("Data type mismatch in criteria
// expression.", "Overflow.", the field-too-small and decimal-precision
// messages).
void ConvertLiteral(const Literal& literal, const ColumnDef& column, bool jet3, Value& out);

}  // namespace accessdb::sql
