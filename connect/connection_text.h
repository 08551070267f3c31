// The two connection strings as the data-access layer takes them, built
// afresh from the current logins at each use (no connection outlives the
// button press that opened it).
#pragma once

#include <string>

#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "shell/kit/logins.h"
#include "shell/kit/utf8_text.h"

namespace ferrolink {

inline std::string AccessConnectionText(const LoginFields& logins) {
  return Utf8(AccessConnectionString(logins.accessSource()));
}

inline std::string SqlServerConnectionText(const LoginFields& logins) {
  return Utf8(SqlServerConnectionString(logins.sqlServerLogin()));
}

}  // namespace ferrolink
