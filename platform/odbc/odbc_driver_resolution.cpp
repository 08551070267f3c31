// ODBC back end, driver resolution (see the header).
#include "platform/odbc/odbc_driver_resolution.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool IsFreeTdsDriver(const std::string& driver_name, const std::string& library) {
  const std::string name = Lower(driver_name);
  const std::string lib = Lower(library);
  return name.find("freetds") != std::string::npos || name.find("libtdsodbc") != std::string::npos ||
         lib.find("libtdsodbc") != std::string::npos;
}

std::optional<ResolvedDriver> ChooseSqlServerDriver(const std::vector<std::string>& registered,
                                                    bool freetds_library_present,
                                                    const std::vector<std::string>& registered_library) {
  auto library_of = [&](size_t i) { return i < registered_library.size() ? registered_library[i] : std::string(); };
  auto find = [&](const std::string& wanted) -> std::optional<size_t> {
    for (size_t i = 0; i < registered.size(); ++i)
      if (Lower(registered[i]) == Lower(wanted)) return i;
    return std::nullopt;
  };
  if (auto i = find("SQL Server"))
    return ResolvedDriver{registered[*i], IsFreeTdsDriver(registered[*i], library_of(*i))};
  for (const char* name : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"})
    if (auto i = find(name)) return ResolvedDriver{registered[*i], false};
  if (auto i = find("FreeTDS")) return ResolvedDriver{registered[*i], true};
  for (size_t i = 0; i < registered.size(); ++i)
    if (IsFreeTdsDriver(registered[i], library_of(i))) return ResolvedDriver{registered[i], true};
  if (freetds_library_present) return ResolvedDriver{kFreeTdsLibraryPath, true};
  return std::nullopt;
}

ResolvedDriver ResolveSqlServerDriver() {
  std::vector<std::string> names, libraries;
  // The section names of odbcinst.ini are the registered drivers.
  std::vector<char> buffer(1 << 16, '\0');
  const int length = SQLGetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                                static_cast<int>(buffer.size()), "ODBCINST.INI");
  for (int i = 0; i < length;) {
    const std::string name(buffer.data() + i);
    if (name.empty()) break;
    i += static_cast<int>(name.size()) + 1;
    if (Lower(name) == "odbc") continue;  // the driver manager's own options
    char library[1024] = {0};
    SQLGetPrivateProfileString(name.c_str(), "Driver", "", library, sizeof library, "ODBCINST.INI");
    names.push_back(name);
    libraries.emplace_back(library);
  }
  std::error_code ignored;
  const bool freetds_present = std::filesystem::exists(kFreeTdsLibraryPath, ignored);
  if (auto chosen = ChooseSqlServerDriver(names, freetds_present, libraries)) return *chosen;
  throw DataError("[unixODBC][Driver Manager]Data source name not found and no default driver specified "
                  "(no SQL Server driver is installed: install tdsodbc or Microsoft's ODBC Driver for SQL Server)",
                  kEFail, "IM002");
}

}  // namespace ferrolink::data::odbc
