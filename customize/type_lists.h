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
// The names "Help" shows toward Access: the 9 common ones, then the Access
// words the dialog itself proposes ("Currency", "Double", "LongBinary").
const QStringList& AccessTypeNames();

// True when `text` is a SQL Server column type: a type name of current
// SQL Server versions (any letter case), with a size, MAX or precision and
// scale in parentheses where the type takes them and within its range, and
// optionally NULL or NOT NULL. Text that is no type, or is empty, is
// refused before the server sees it, so a typing slip never costs the
// table and every other edit of the dialog.
bool IsValidDataType(const QString& text);

// The rule of "Apply" for the dialog's target `type` ("MSSQL" or "ACCESS"):
// toward Access, the type words of Access SQL (Text(n) up to 255, Memo,
// Currency, Double, Byte, GUID, LongBinary ...) instead.
bool IsValidDataType(const QString& text, const QString& type);

// The "Help" text for `mType` ("MSSQL" or "ACCESS"), or nothing.
QString DataTypeHelpText(const QString& type);

}  // namespace ferrolink
