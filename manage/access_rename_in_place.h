// Renaming an Access table or stored query in place, keeping its columns,
// indexes, rows and definition: what ADOX's Catalog.Tables(old).Name = new
// does. The data-access seam has no such operation, so this goes to the
// Access engine directly, opening the file the connection string names;
// this is the one place that knows how.
#pragma once

#include <QString>

#include "shell/kit/logins.h"

namespace ferrolink {

// Throws data::DataError with the engine's text when the file cannot be
// opened for writing or the engine refuses (no such object, the new name
// taken by another object, a name Access does not allow).
void RenameAccessObjectInPlace(const AccessSource& source, const QString& old_name, const QString& new_name);

}  // namespace ferrolink
