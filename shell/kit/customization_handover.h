// The hand-over between a transfer and the customization dialog. Both
// transfers fill it the same way (RunCustomization in transfer/), the dialog
// completes it; the transfers never see the dialog itself, only the
// `Customizer` the window layer gives them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ferrolink {

// Program-wide: set true by a transfer before it shows the customization
// dialog, false only by the dialog's "OK".
extern bool CustomizationCancelled;

struct CustomizationHandOver {
  QString mType;  // "MSSQL" or "ACCESS"
  QString mTableName;
  QString mSchema;  // the SQL Server schema of a source outside dbo; "" otherwise
  QString mSQL;   // the CREATE TABLE opening; "OK" completes it
  QStringList mOldFieldNames;
  QStringList mNewFieldNames;
};

// Shows the customization dialog for one table, modally, and writes back
// what "OK" completed. Errors while the dialog loads propagate.
using Customizer = std::function<void(CustomizationHandOver&)>;

}  // namespace ferrolink
