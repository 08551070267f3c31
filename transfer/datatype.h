// Module `Datatype`: ADO type codes to names, and the two column maps that
// turn a source column into the declaration of the target column.
//
// Transfer engine, first layer: pure functions, no database and no window.
// Both transfers (access_to_sqlserver, sqlserver_to_access) and the
// customization dialog (customize/) build their column lists from here.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/data_access.h"

namespace ferrolink {

// The name of an ADO DataTypeEnum code ("adInteger" for 3), or "" for a code
// the enumeration does not list.
QString AdoTypeName(int16_t code);

// What a declaration needs to know of a source column beyond its type name:
// its width (characters or bytes, 0 when unknown), for exact numbers
// precision and scale, and whether it may hold Null.
struct ColumnShape {
  int64_t defined_size = 0;
  int precision = 0;
  int scale = 0;
  bool nullable = true;
};

inline ColumnShape ShapeOf(const data::Field& field) {
  return {field.defined_size, field.precision, field.numeric_scale, field.nullable};
}

// The declaration piece for a SQL Server target column: one blank, the type,
// one comma (" INT,"). Types no row names get " VARCHAR(2000),". Every
// Access type gets the SQL Server type that holds all its values and comes
// back as the same Access type: text keeps its width, dates are DATETIME2
// (Access dates start in the year 100, DATETIME in 1753), Byte is TINYINT,
// a Replication ID is UNIQUEIDENTIFIER and Yes/No (never Null in Access)
// is BIT NOT NULL.
QString SqlServerColumnPiece(const QString& type_name, const ColumnShape& shape = {});

// Which kind of Access file a column goes to. An Access 97 file has no
// Decimal type: there an exact number that a Currency holds exactly (at
// most 4 decimals and 14 integer digits) is declared CURRENCY; a wider one
// keeps its Decimal declaration, which the file refuses with Access's own
// text rather than losing digits. Only Access 2016 files and later have the
// Large Number type; before them a bigint is an exact DECIMAL(19,0) (a
// Double cannot hold every bigint), in Access 97 a CURRENCY (exact for
// every bigint up to 15 digits; larger ones are refused, never rounded).
enum class AccessTarget { Current, Access97, WithLargeNumber };

// The kind of the Access file at `path`, read from its header.
AccessTarget AccessTargetOfFile(const std::string& path);

// The declaration piece for an Access target column (" INT,"). Types no row
// names get " TEXT,". Text keeps its declared width; a bit column that may
// hold Null becomes SMALLINT (0, -1 or Null), because an Access Yes/No
// column cannot hold Null.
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
