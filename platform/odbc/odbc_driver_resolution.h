// ODBC back end, driver resolution: which installed driver stands in for the
// classic "{SQL Server}" driver that the program's connection string names.
//
// Order of preference: a driver registered under the very name "SQL Server";
// Microsoft's "ODBC Driver 18 for SQL Server", then 17; FreeTDS, registered
// as "FreeTDS" or found by its library path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferrolink::data::odbc {

inline constexpr const char* kFreeTdsLibraryPath = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

struct ResolvedDriver {
  std::string driver;  // registered name or library path, for "Driver="
  bool is_freetds = false;
};

// Picks from the names registered in odbcinst (`registered`, as SQLDrivers
// lists them) and whether the FreeTDS library exists at its Debian path.
// `registered_library` gives the library a registered name points at (used
// to recognise FreeTDS under another name). Empty when nothing fits.
std::optional<ResolvedDriver> ChooseSqlServerDriver(
    const std::vector<std::string>& registered, bool freetds_library_present,
    const std::vector<std::string>& registered_library = {});

// The same choice over this machine's odbcinst configuration. Throws
// DataError with the driver manager's wording when no driver is installed.
ResolvedDriver ResolveSqlServerDriver();

// True when a driver name or library path is FreeTDS's.
bool IsFreeTdsDriver(const std::string& driver_name, const std::string& library = {});

}  // namespace ferrolink::data::odbc
