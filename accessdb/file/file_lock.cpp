// Layer 1: write lock and Access lock-file detection (see file_lock.h).
#include "accessdb/file/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace accessdb {

std::string AccessLockFilePath(const std::string& database_path) {
  auto dot = database_path.rfind('.');
  auto slash = database_path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = database_path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string stem = database_path.substr(0, dot);
  if (ext == "mdb" || ext == "mde") return stem + ".ldb";
  if (ext == "accdb" || ext == "accde") return stem + ".laccdb";
  return {};
}

bool AccessLockFileIsLive(const std::string& database_path) {
  std::string lock_path = AccessLockFilePath(database_path);
  if (lock_path.empty()) return false;
  int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file and beyond: Access locks ranges past its end
  bool live = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return live;
}

bool LockRange(int fd, uint64_t start, uint64_t length, LockKind kind) {
  struct flock lock {};
  lock.l_type = kind == LockKind::Shared ? F_RDLCK : kind == LockKind::Exclusive ? F_WRLCK : F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(start);
  lock.l_len = off_t(length);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int64_t FindLock(int fd, uint64_t start, uint64_t length) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = off_t(start);
  probe.l_len = off_t(length);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return -1;
  return int64_t(probe.l_start);
}

}  // namespace accessdb
