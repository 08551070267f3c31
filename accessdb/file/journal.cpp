// Layer 1: the rollback journal's encoding, hot-journal detection and
// playback (see journal.h for the layout).
#include "accessdb/file/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "accessdb/error.h"

namespace accessdb::journal {
namespace {

constexpr uint8_t kMagic[8] = {'F', 'L', 'J', 'R', 'N', 'L', 0x01, 0x00};

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }

// A fast 64-bit mixing hash folded to 32 bits; it guards against torn and
// stale records, not against an attacker.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

uint32_t HashBytes(uint64_t seed, const uint8_t* bytes, size_t size) {
  uint64_t h = seed;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes + i, 8);
    h = Mix(h, v);
  }
  for (; i < size; ++i) h = Mix(h, bytes[i]);
  h = Mix(h, size);
  return uint32_t(h ^ (h >> 32));
}

[[noreturn]] void IoError() { throw AccessError("Disk or network error.", -1022); }

}  // namespace

void WriteAll(int fd, const void* data, size_t size, uint64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) IoError();
    p += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
}

void ReadAll(int fd, void* data, size_t size, uint64_t offset) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) IoError();
    p += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
}

void SyncFile(int fd) {
  if (::fdatasync(fd) != 0) IoError();
}

void SyncDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // some file systems do not allow it; the file sync still holds
  ::fsync(fd);
  ::close(fd);
}

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, 8);
  Put32(out + 8, header.page_size);
  Put32(out + 12, header.nonce);
  Put64(out + 16, header.original_size);
  Put32(out + 24, HashBytes(0x4A524E4Cu, out, 24));
}

uint32_t RecordChecksum(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size) {
  return HashBytes((uint64_t(nonce) << 32) | page, bytes, size);
}

void AppendRecord(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out) {
  size_t at = out.size();
  out.resize(at + kRecordHeaderSize + size);
  Put32(out.data() + at, page);
  Put32(out.data() + at + 4, RecordChecksum(nonce, page, bytes, size));
  std::memcpy(out.data() + at + kRecordHeaderSize, bytes, size);
}

std::optional<HotJournal> ReadHot(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) < kHeaderSize) return std::nullopt;
  uint8_t head[kHeaderSize];
  ReadAll(fd, head, kHeaderSize, 0);
  if (std::memcmp(head, kMagic, 8) != 0) return std::nullopt;
  if (Get32(head + 24) != HashBytes(0x4A524E4Cu, head, 24)) return std::nullopt;
  HotJournal hot;
  hot.header.page_size = Get32(head + 8);
  hot.header.nonce = Get32(head + 12);
  hot.header.original_size = Get64(head + 16);
  if (hot.header.page_size == 0 || hot.header.page_size > 65536) return std::nullopt;
  uint64_t size = uint64_t(st.st_size);
  uint64_t at = kHeaderSize;
  const size_t record_size = kRecordHeaderSize + hot.header.page_size;
  std::vector<uint8_t> buf(record_size);
  while (at + record_size <= size) {
    ReadAll(fd, buf.data(), record_size, at);
    uint32_t page = Get32(buf.data());
    uint32_t sum = Get32(buf.data() + 4);
    // A record that fails its checksum is a torn write of this statement or a
    // leftover of an older one; the pages after it were never overwritten.
    if (sum != RecordChecksum(hot.header.nonce, page, buf.data() + 8, hot.header.page_size)) break;
    hot.records.push_back({page, std::vector<uint8_t>(buf.begin() + 8, buf.end())});
    at += record_size;
  }
  return hot;
}

void PlayBack(const HotJournal& hot, int db_fd, bool sync) {
  const uint64_t page_size = hot.header.page_size;
  for (const Record& r : hot.records) {
    if (uint64_t(r.page) * page_size + page_size > hot.header.original_size) continue;
    WriteAll(db_fd, r.bytes.data(), r.bytes.size(), uint64_t(r.page) * page_size);
  }
  if (::ftruncate(db_fd, off_t(hot.header.original_size)) != 0) IoError();
  if (sync) SyncFile(db_fd);
}

void Retire(int fd, bool sync) {
  uint8_t zero[8] = {};
  WriteAll(fd, zero, sizeof zero, 0);
  if (sync) SyncFile(fd);
}

}  // namespace accessdb::journal
