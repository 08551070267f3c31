// Temporary names of the transfers: toward SQL Server the row-number column
// (`KeyColumnName`), the stand-in names of numeric column names
// (`NewFieldName`), the numeric-name test and the statements that remove
// both once the rows are in; toward Access the name a table is built under
// before it replaces the one it overwrites.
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

// The name under which an Access table that overwrites `table` is built
// before it takes the table's place: "~ferrolink " + the table's name, cut
// to the 64 characters Access allows. The prefix is the program's own, so a
// table of that name is the leftover of an overwrite that was killed (the
// old table then stood whole) and may be dropped by the next one. Names are
// compared without regard to letter case, as Access compares them.
QString AccessStagingName(const QString& table);
// True when `name` is such a name.
bool IsAccessStagingName(const QString& name);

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
