// What the write benchmarks share: a writable copy of the empty Access 2010
// template in the benchmark's folder, and the seconds since a moment.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline std::string CopyTemplate(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name;
  std::filesystem::copy_file(std::string(FERROLINK_SHARED_DATA) + "/templates/empty2010.accdb", path,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return path;
}

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace bench
