// Layer 1, file and journal: the fault-injecting file system (see
// fault_injection.h).
#include "accessdb/file/fault_injection.h"

#include <cerrno>
#include <vector>

namespace accessdb {
namespace {

class FaultFile final : public File {
 public:
  FaultFile(std::unique_ptr<File> target, FaultInjectionFileSystem& fs) : target_(std::move(target)), fs_(fs) {}

  void read(uint64_t offset, void* data, size_t size) override { target_->read(offset, data, size); }

  void writeGathered(uint64_t offset, const iovec* parts, size_t count) override {
    bool short_write = false;
    fs_.onChange(true, &short_write);
    if (!short_write) return target_->writeGathered(offset, parts, count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += parts[i].iov_len;
    std::vector<iovec> half;
    for (size_t i = 0, left = total / 2; i < count && left > 0; ++i) {
      size_t n = std::min(left, parts[i].iov_len);
      half.push_back({parts[i].iov_base, n});
      left -= n;
    }
    target_->writeGathered(offset, half.data(), half.size());
    ThrowFileError(ENOSPC);
  }

  void sync() override {
    fs_.onChange(false, nullptr);
    target_->sync();
  }
  void truncate(uint64_t size) override {
    fs_.onChange(false, nullptr);
    target_->truncate(size);
  }
  uint64_t size() override { return target_->size(); }
  bool lockRange(uint64_t start, uint64_t length, LockKind kind) override {
    return target_->lockRange(start, length, kind);
  }
  int64_t findLock(uint64_t start, uint64_t length) override { return target_->findLock(start, length); }

 private:
  std::unique_ptr<File> target_;
  FaultInjectionFileSystem& fs_;
};

}  // namespace

std::unique_ptr<File> FaultInjectionFileSystem::open(const std::string& path, FileAccess access, int* error) {
  auto file = FileSystemWrapper::open(path, access, error);
  if (!file) return file;
  return std::make_unique<FaultFile>(std::move(file), *this);
}

void FaultInjectionFileSystem::onChange(bool is_write, bool* short_write) {
  ++calls_;
  const bool fail = fail_at_ != 0 && (calls_ == fail_at_ || (sticky_ && calls_ > fail_at_));
  if (!fail) return;
  fired_ = true;
  switch (fault_) {
    case InjectedFault::Io: ThrowFileError(EIO);
    case InjectedFault::NoSpace: ThrowFileError(ENOSPC);
    case InjectedFault::ShortWrite:
      if (!is_write) ThrowFileError(ENOSPC);
      *short_write = true;
      return;
  }
}

}  // namespace accessdb
