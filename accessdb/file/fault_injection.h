// Layer 1, file and journal: a file system that fails on purpose, for the
// tests that prove a statement is never left half written (modelled on
// SQLite's test VFS and LevelDB's fault-injection Env). It forwards to
// another file system and counts the calls that change a file (write, sync,
// truncate); the k-th of them fails with the chosen fault, and, when the
// fault sticks, every one after it too (a disk that stays full).
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/file/file_system.h"

namespace accessdb {

enum class InjectedFault {
  Io,          // nothing written, "Disk or network error."
  NoSpace,     // nothing written, "Not enough space on disk."
  ShortWrite,  // the first half written, then "Not enough space on disk."
};

class FaultInjectionFileSystem final : public FileSystemWrapper {
 public:
  explicit FaultInjectionFileSystem(FileSystem& target = FileSystem::Posix()) : FileSystemWrapper(target) {}

  // Fails the k-th changing call from now on (1 = the next one); 0 fails none.
  void failAt(uint64_t k, InjectedFault fault, bool sticky) {
    calls_ = 0;
    fail_at_ = k;
    fault_ = fault;
    sticky_ = sticky;
    fired_ = false;
  }
  // Changing calls seen since failAt().
  uint64_t calls() const { return calls_; }
  // True once a fault was injected.
  bool fired() const { return fired_; }

  std::unique_ptr<File> open(const std::string& path, FileAccess access, int* error) override;

  // Called by the files it opened before each changing call: throws the
  // fault when this call must fail; for a short write, sets `*half` first
  // (the caller writes that part, then throws).
  void onChange(bool is_write, bool* short_write);

 private:
  uint64_t calls_ = 0;
  uint64_t fail_at_ = 0;
  InjectedFault fault_ = InjectedFault::Io;
  bool sticky_ = false;
  bool fired_ = false;
};

}  // namespace accessdb
