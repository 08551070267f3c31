// Layer 1, file and journal: the engine's only way to the file system. The
// pager and the journal reach files through these two small classes, never
// through system calls of their own, so that a test can put a file system
// underneath that fails the k-th write, sync or truncate
// (fault_injection.h) and check that no statement leaves a file half
// written.
//
// Every failing call throws AccessError with the engine's text for what
// happened: "Not enough space on disk." for a full disk or quota,
// "Cannot update. Database or object is read-only." for a file or folder
// the program may not write, "Disk or network error." for anything else.
#pragma once

#include "accessdb/internal.h"

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "accessdb/file/file_lock.h"

namespace accessdb {

// Throws the AccessError that belongs to the system error `err`.
[[noreturn]] void ThrowFileError(int err);

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Fills `data` with `size` bytes from `offset`; a file too short is an error.
  virtual void read(uint64_t offset, void* data, size_t size) = 0;
  // Writes all the parts, one after the other, from `offset` on: all of
  // them, or it throws (bytes already written stay written).
  virtual void writeGathered(uint64_t offset, const iovec* parts, size_t count) = 0;
  void write(uint64_t offset, const void* data, size_t size) {
    iovec part{const_cast<void*>(data), size};
    writeGathered(offset, &part, 1);
  }
  // Makes what was written durable (fdatasync).
  virtual void sync() = 0;
  // Cuts or extends the file to `size` bytes.
  virtual void truncate(uint64_t size) = 0;
  virtual uint64_t size() = 0;
  // Byte-range locks between our programs (file_lock.h): takes or drops a
  // lock on [start, start + length); false when another holder has a
  // conflicting one.
  virtual bool lockRange(uint64_t start, uint64_t length, LockKind kind) = 0;
  // Start of the first lock another holder has in the range, or -1.
  virtual int64_t findLock(uint64_t start, uint64_t length) = 0;
};

enum class FileAccess {
  ReadOnly,
  ReadWrite,        // the file must exist
  ReadWriteCreate,  // created (empty) when missing
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // The real one (POSIX calls).
  static FileSystem& Posix();

  // Opens a regular file; nullptr with `*error` set to the errno (ENOENT
  // also for something that is not a regular file) when it cannot.
  virtual std::unique_ptr<File> open(const std::string& path, FileAccess access, int* error) = 0;
  // Removes a file; a missing one is no error.
  virtual void remove(const std::string& path) = 0;
  // Makes a new or removed name in the folder of `path` durable (best effort).
  virtual void syncDirectoryOf(const std::string& path) = 0;
  // True when the Access lock file beside the database is held by a live
  // process (file_lock.h).
  virtual bool accessLockIsLive(const std::string& database_path) = 0;
};

// Forwards every call to another file system: a test overrides only what it
// wants to change.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  std::unique_ptr<File> open(const std::string& path, FileAccess access, int* error) override {
    return target_.open(path, access, error);
  }
  void remove(const std::string& path) override { target_.remove(path); }
  void syncDirectoryOf(const std::string& path) override { target_.syncDirectoryOf(path); }
  bool accessLockIsLive(const std::string& database_path) override {
    return target_.accessLockIsLive(database_path);
  }
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

// The file system Pager::open uses: Posix() unless a test installed another.
FileSystem& CurrentFileSystem();
// Installs `fs` for the pagers opened while the override lives.
class FileSystemOverride {
 public:
  explicit FileSystemOverride(FileSystem& fs);
  ~FileSystemOverride();
  FileSystemOverride(const FileSystemOverride&) = delete;
  FileSystemOverride& operator=(const FileSystemOverride&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace accessdb
