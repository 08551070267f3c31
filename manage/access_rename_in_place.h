// Renaming an Access table or stored query in place, keeping its columns,
// indexes and definition: what ADOX's Catalog.Tables(old).Name = new does.
// The Access engine performs the rename; this is the one place that knows
// how the program asks it to.
#pragma once

#include <QString>

#include "platform/data_access.h"

namespace ferrolink {

// Both throw data::DataError with the engine's text when the engine refuses
// (no such object, the new name taken, an invalid name).
void RenameAccessTableInPlace(data::Connection& connection, const QString& old_name, const QString& new_name);
void RenameAccessQueryInPlace(data::Connection& connection, const QString& old_name, const QString& new_name);

}  // namespace ferrolink
