// Renaming in place through the Access engine (see access_rename_in_place.h).
#include "manage/access_rename_in_place.h"

namespace ferrolink {

namespace {

[[noreturn]] void NotAvailable() {
  throw data::DataError("Renaming in place is not supported by this version of the Access engine.", 3251);
}

}  // namespace

void RenameAccessTableInPlace(data::Connection&, const QString&, const QString&) { NotAvailable(); }
void RenameAccessQueryInPlace(data::Connection&, const QString&, const QString&) { NotAvailable(); }

}  // namespace ferrolink
