// Access connection string parsing (see access_connection_string.h).
#include "platform/access/access_connection_string.h"

#include <algorithm>
#include <cctype>

namespace ferrolink::data {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

// The lowered copy is only searched; every substring is cut from `cs` itself. This works because
// Lower changes no byte positions, so the path and the password keep their own letter case.
std::optional<AccessConnectionParts> ParseAccessConnectionString(const std::string& cs) {
  const std::string lower = Lower(cs);
  // rfind at position 0 is a prefix test: the provider clause must open the string.
  if (lower.rfind("provider=microsoft.ace.oledb.", 0) != 0 && lower.rfind("provider=microsoft.jet.oledb.", 0) != 0)
    return std::nullopt;
  const std::string source_key = ";data source=";
  const size_t src = lower.find(source_key);
  if (src == std::string::npos) return std::nullopt;
  const size_t path_start = src + source_key.size();
  const std::string pwd_key = ";jet oledb:database password=";
  AccessConnectionParts parts;
  // The search starts after the path, so the path runs up to the first password clause, and the
  // password takes everything after it, ";" included.
  const size_t pwd = lower.find(pwd_key, path_start);
  if (pwd == std::string::npos) {
    // No password clause: the path ends at the next key, if any.
    const size_t end = cs.find(';', path_start);
    // Example: "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\a.mdb;Mode=1" gives the path
    // "C:\a.mdb" and an empty password.
    parts.data_source = cs.substr(path_start, end == std::string::npos ? std::string::npos : end - path_start);
  } else {
    parts.data_source = cs.substr(path_start, pwd - path_start);
    parts.password = cs.substr(pwd + pwd_key.size());
  }
  return parts;
}

}  // namespace ferrolink::data
