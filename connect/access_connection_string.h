// `AccessConnectionString`: the one builder of the Access connection string.
//
// Every operation that opens the Access file calls this with the connection
// window's current `Text5` (path) and `Text6` (password); the data-access
// layer recognises the provider at the front and hands the file to the
// Access engine.
#pragma once

#include <QString>

#include "shell/kit/logins.h"

namespace ferrolink {

// The ACE provider for a path whose last five characters are "accdb" in any
// letter case, the Jet provider otherwise; path and password are inserted
// as typed (no trimming, quoting or escaping) and the password clause is
// always present.
QString AccessConnectionString(const AccessSource& source);

}  // namespace ferrolink
