// Module `Datatype`: ADO type codes to names, and the two column maps that
// turn a source column into the declaration of the target column.
//
// Transfer engine, first layer: pure functions, no database and no window.
// Both transfers (access_to_sqlserver, sqlserver_to_access) and the
// customization dialog (customize/) build their column lists from here.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/data_access.h"

namespace ferrolink {

// The name of an ADO DataTypeEnum code ("adInteger" for 3), or "" for a code
// the enumeration does not list.
QString AdoTypeName(int16_t code);

// What a declaration needs to know of a source column beyond its type name:
// its width (characters or bytes, 0 when unknown) and, for exact numbers,
// precision and scale.
struct ColumnShape {
  int64_t defined_size = 0;
  int precision = 0;
  int scale = 0;
};

inline ColumnShape ShapeOf(const data::Field& field) {
  return {field.defined_size, field.precision, field.numeric_scale};
}

// The declaration piece for a SQL Server target column: one blank, the type,
// one comma (" INT,"). Types no row names get " VARCHAR(2000),".
QString SqlServerColumnPiece(const QString& type_name, const ColumnShape& shape = {});

// Which kind of Access file a column goes to. An Access 97 file has no
// Decimal type: there an exact number that a Currency holds exactly (at
// most 4 decimals and 14 integer digits) is declared CURRENCY; a wider one
// keeps its Decimal declaration, which the file refuses with Access's own
// text rather than losing digits.
enum class AccessTarget { Current, Access97 };

// The declaration piece for an Access target column (" INT,"). Types no row
// names get " TEXT,".
QString AccessColumnPiece(const QString& type_name, const ColumnShape& shape = {},
                          AccessTarget target = AccessTarget::Current);

// Precision and scale to declare for an exact number of the given source
// shape: the source's own when known, within what the target can hold.
struct ExactShape {
  int precision;
  int scale;
};
ExactShape ExactNumberShape(const ColumnShape& shape, int max_precision);

}  // namespace ferrolink
