// Renaming in place through the Access engine (see access_rename_in_place.h).
#include "manage/access_rename_in_place.h"

#include "accessdb/database.h"
#include "accessdb/error.h"
#include "accessdb/sql/executor.h"
#include "connect/access_connection_string.h"
#include "platform/access/access_connection_string.h"
#include "platform/data_access.h"

namespace ferrolink {

void RenameAccessObjectInPlace(const AccessSource& source, const QString& old_name, const QString& new_name) {
  // The file is found exactly as a connection opened with the same string
  // would find it.
  const auto parts = data::ParseAccessConnectionString(AccessConnectionString(source).toStdString());
  if (!parts) throw data::DataError("Provider cannot be found. It may not be properly installed.", 3706);
  try {
    auto db = accessdb::Database::open(parts->data_source, {parts->password, /*read_write=*/true});
    accessdb::sql::Executor engine(*db);
    engine.rename(old_name.toStdString(), new_name.toStdString());
  } catch (const accessdb::AccessError& e) {
    throw data::DataError(e.what(), -2147467259 /* what ADO reports for a provider error */,
                          std::to_string(e.number()));
  }
}

}  // namespace ferrolink
