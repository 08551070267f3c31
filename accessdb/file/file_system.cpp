// Layer 1, file and journal: the POSIX file system (see file_system.h).
#include "accessdb/file/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "accessdb/error.h"
#include "accessdb/file/file_lock.h"

namespace accessdb {

void ThrowFileError(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG)
    throw AccessError("Not enough space on disk.", -1808);
  if (err == EROFS || err == EACCES || err == EPERM)
    throw AccessError("Cannot update. Database or object is read-only.", -1023);
  throw AccessError("Disk or network error.", -1022);
}

namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  void read(uint64_t offset, void* data, size_t size) override {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      ssize_t n = ::pread(fd_, p, size, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowFileError(errno);
      if (n == 0) ThrowFileError(EIO);  // the file ends early
      p += n;
      size -= size_t(n);
      offset += uint64_t(n);
    }
  }

  void writeGathered(uint64_t offset, const iovec* parts, size_t count) override {
    std::vector<iovec> iov(parts, parts + count);
    size_t first = 0;
    while (first < iov.size()) {
      if (iov[first].iov_len == 0) {
        ++first;
        continue;
      }
      int batch = int(std::min<size_t>(iov.size() - first, IOV_MAX));
      ssize_t n = ::pwritev(fd_, iov.data() + first, batch, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowFileError(errno);
      if (n == 0) ThrowFileError(ENOSPC);
      offset += uint64_t(n);
      size_t left = size_t(n);
      while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
      if (left > 0) {
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
        iov[first].iov_len -= left;
      }
    }
  }

  void sync() override {
    if (::fdatasync(fd_) != 0) ThrowFileError(errno);
  }

  void truncate(uint64_t size) override {
    if (::ftruncate(fd_, off_t(size)) != 0) ThrowFileError(errno);
  }

  uint64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowFileError(errno);
    return uint64_t(st.st_size);
  }

  bool lockRange(uint64_t start, uint64_t length, LockKind kind) override {
    return LockRange(fd_, start, length, kind);
  }
  int64_t findLock(uint64_t start, uint64_t length) override { return FindLock(fd_, start, length); }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, FileAccess access, int* error) override {
    int flags = O_CLOEXEC;
    switch (access) {
      case FileAccess::ReadOnly: flags |= O_RDONLY; break;
      case FileAccess::ReadWrite: flags |= O_RDWR; break;
      case FileAccess::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      *error = ENOENT;
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }

  void remove(const std::string& path) override { ::unlink(path.c_str()); }

  void syncDirectoryOf(const std::string& path) override {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // some file systems do not allow it; the file sync still holds
    ::fsync(fd);
    ::close(fd);
  }

  bool accessLockIsLive(const std::string& database_path) override { return AccessLockFileIsLive(database_path); }
};

FileSystem* g_current = nullptr;

}  // namespace

FileSystem& FileSystem::Posix() {
  static PosixFileSystem posix;
  return posix;
}

FileSystem& CurrentFileSystem() { return g_current ? *g_current : FileSystem::Posix(); }

FileSystemOverride::FileSystemOverride(FileSystem& fs) : previous_(g_current) { g_current = &fs; }
FileSystemOverride::~FileSystemOverride() { g_current = previous_; }

}  // namespace accessdb
