// Reading the Access connection string the program builds:
//   "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" or
//   "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=", the path,
//   ";JET OLEDB:Database Password=", the password.
// Nothing is quoted, so the path and the password may themselves hold ";":
// the path runs up to the password clause and the password to the end.
#pragma once

#include <optional>
#include <string>

namespace ferrolink::data {

struct AccessConnectionParts {
  std::string data_source;
  std::string password;
};

// Empty result when the string names no Access provider or no Data Source.
std::optional<AccessConnectionParts> ParseAccessConnectionString(const std::string& connection_string);

}  // namespace ferrolink::data
