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

// True when `text` (ignoring case) occurs within the SQL Server names joined
// by CR LF, or contains one of "binary(", "char(", "decimal(", "numeric(".
// The same rule serves both directions; an empty text is accepted.
bool IsValidDataType(const QString& text);

// The rule of "Apply" for the dialog's target `type` ("MSSQL" or "ACCESS"):
// toward Access, the whole Access words of the help list ("Memo",
// "Currency", "Double", "LongBinary", any letter case) are accepted as well,
// so a type the dialog proposed there can be applied again.
bool IsValidDataType(const QString& text, const QString& type);

// The "Help" text for `mType` ("MSSQL" or "ACCESS"), or nothing.
QString DataTypeHelpText(const QString& type);

}  // namespace ferrolink
