// The data type names of the customization dialog: the list "Apply" accepts
// from (`IsValidDataType`) and the two lists "Help" shows.
//
// Data type customization subsystem, pure functions.
#pragma once

#include <QString>
#include <QStringList>

namespace ferrolink {

// The 26 SQL Server names, in the order "Help" shows them.
const QStringList& SqlServerTypeNames();
// The 9 Access names "Help" shows toward Access.
const QStringList& AccessTypeNames();

// True when `text` (ignoring case) occurs within the SQL Server names joined
// by CR LF, or contains one of "binary(", "char(", "decimal(", "numeric(".
// The same rule serves both directions; an empty text is accepted.
bool IsValidDataType(const QString& text);

// The "Help" text for `mType` ("MSSQL" or "ACCESS"), or nothing.
QString DataTypeHelpText(const QString& type);

}  // namespace ferrolink
