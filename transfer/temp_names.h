// Temporary column names of the transfer toward SQL Server: the row-number
// column (`KeyColumnName`), the stand-in names of numeric column names
// (`NewFieldName`), the numeric-name test, and the statements that remove
// both once the rows are in.
//
// Transfer engine, pure functions. Also used by the customization dialog,
// which names numeric fields with the same generator.
#pragma once

#include <QString>
#include <QStringList>

namespace ferrolink {

// The row-number column: "tempid0", or tempid1, tempid2, ... when that is
// taken by an existing name (compared without regard to letter case, as
// both databases compare column names).
QString KeyColumnName(const QStringList& existing);

// A stand-in for a numeric column name: "newfieldname0", then tempid1,
// tempid2, ... equal to none of `existing` and none of `handed_out` (the
// names already given out for the same table, the row-number column among
// them), so one table never gets the same name twice; letter case does not
// tell names apart. Throws
// std::overflow_error after 32767 clashes.
QString NewFieldName(const QStringList& existing, const QStringList& handed_out = {});

// True when the whole name reads as a number (2013, 12.5, -7, 1e3, with
// blanks around allowed). The decimal separator is the point whatever the
// user's locale, so one table is named the same way on every machine.
bool IsNumericName(const QString& name);

// The statements that run after the last row: drop the row-number column,
// then give every stand-in name its numeric name back (sp_rename), in list
// order. Names are bracketed and escaped.
QStringList PostCopyStatements(const QString& table, const QString& key_column,
                               const QStringList& old_names, const QStringList& new_names);

}  // namespace ferrolink
