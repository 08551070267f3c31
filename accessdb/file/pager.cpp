// Layer 1: first cut of the pager — plain reads with a page cache. The
// journal, the lock and writing come with the writing half of the engine.
#include "accessdb/file/pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "accessdb/error.h"

namespace accessdb {
namespace {

class FilePager final : public Pager {
 public:
  FilePager(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  ~FilePager() override { ::close(fd_); }

  void readRaw(uint64_t offset, void* buffer, size_t length) override {
    if (offset + length > size_) throw AccessError("Unrecognized database format '" + path_ + "'.", -1610);
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, length - done, offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw AccessError("Disk or network error.", -1022);
      done += static_cast<size_t>(n);
    }
  }
  uint64_t fileSize() const override { return size_; }
  void setPageSize(uint32_t page_size) override { page_size_ = page_size; }
  uint32_t pageSize() const override { return page_size_; }
  void setCodec(std::unique_ptr<PageCodec> codec) override { codec_ = std::move(codec); cache_.clear(); }
  uint32_t pageCount() const override { return page_size_ ? static_cast<uint32_t>(size_ / page_size_) : 0; }

  const uint8_t* page(uint32_t n) override {
    auto it = cache_.find(n);
    if (it != cache_.end()) return it->second.data();
    if (page_size_ == 0 || n >= pageCount())
      throw AccessError("Unrecognized database format '" + path_ + "'.", -1610);
    if (cache_.size() > 4096) cache_.clear();
    std::vector<uint8_t>& buf = cache_[n];
    buf.resize(page_size_);
    readRaw(uint64_t(n) * page_size_, buf.data(), page_size_);
    if (codec_ && n > 0) codec_->decode(n, buf.data(), buf.size());
    return buf.data();
  }

  void begin() override { readOnly(); }
  uint8_t* pageForWrite(uint32_t) override { readOnly(); return nullptr; }
  uint32_t appendPage() override { readOnly(); return 0; }
  void commit() override { readOnly(); }
  void rollback() override {}
  bool inStatement() const override { return false; }
  const std::string& path() const override { return path_; }

 private:
  [[noreturn]] void readOnly() {
    throw AccessError("Cannot update. Database or object is read-only.", -1023);
  }
  std::string path_;
  int fd_;
  uint64_t size_;
  uint32_t page_size_ = 0;
  std::unique_ptr<PageCodec> codec_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> cache_;
};

}  // namespace

std::unique_ptr<Pager> Pager::open(const std::string& path, OpenMode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw AccessError("Could not find file '" + path + "'.", -1811);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw AccessError("Could not find file '" + path + "'.", -1811);
  }
  return std::make_unique<FilePager>(path, fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace accessdb
