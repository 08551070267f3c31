// What the customization dialog's "OK" does to the hand-over, without the
// dialog: one column declaration per field with the type the user chose, a
// generated name for every numeric field name (kept in the old/new name
// lists), and the closing parenthesis. Form3.PushButton2_Click calls it
// under its own error report, whose step numbers it keeps.
#pragma once

#include <QString>
#include <QStringList>

#include "shell/kit/error_report.h"

namespace ferrolink {

class Env;

// `type` is the hand-over's mType ("MSSQL" or "ACCESS"); `field_names` the
// source fields in order and `column_types` the type chosen for each (the
// dialog's List1 and List2). Appends to `sql` (the CREATE TABLE opening) and
// to the two name lists. Steps 102-122; window events run before each field.
void CompleteStatement(ErrorTrap& trap, Env& env, const QString& type, const QStringList& field_names,
                       const QStringList& column_types, QString& sql, QStringList& old_names,
                       QStringList& new_names);

}  // namespace ferrolink
