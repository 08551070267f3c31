// Layer 1, file and journal: the rollback journal's on-disk layout.
//
// A statement that overwrites pages of the database first copies their
// original stored bytes (encrypted pages stay encrypted) into the journal
// "<database>-journal":
//
//   header  (32 bytes)  "FLJRNL" 0x01 0x00 | page size u32 | nonce u32 |
//                       original file size u64 | checksum u32 | 0 u32
//   records             page number u32 | checksum u32 | page bytes
//
// All numbers little-endian. The nonce is fresh for every statement and goes
// into every record checksum, so records left over from an earlier, longer
// statement never pass as this statement's. A journal whose header is valid
// is "hot": the statement it belongs to did not finish, and putting its
// records back and cutting the file to its original size restores the file
// exactly as it was. Retiring the journal (zeroing its magic) is the moment a
// statement becomes committed.
//
// Only the Pager uses this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace accessdb::journal {

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kRecordHeaderSize = 8;

struct Header {
  uint32_t page_size = 0;
  uint32_t nonce = 0;
  uint64_t original_size = 0;
};

struct Record {
  uint32_t page = 0;
  std::vector<uint8_t> bytes;
};

struct HotJournal {
  Header header;
  std::vector<Record> records;  // the valid records, in journal order
};

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]);
uint32_t RecordChecksum(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size);
// Appends one record (header + bytes) to `out`.
void AppendRecord(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out);

// Reads the journal open at `fd`; nothing when it is not hot.
std::optional<HotJournal> ReadHot(int fd);

// Writes the hot journal's records back into the database `db_fd`, cuts it
// to its original size and, with `sync`, fsyncs it. Throws AccessError on an
// I/O failure.
void PlayBack(const HotJournal& hot, int db_fd, bool sync);

// Zeroes the journal's magic: the statement it held is finished.
void Retire(int fd, bool sync);

// Low-level helpers shared with the pager (throw AccessError "Disk or network error.").
void WriteAll(int fd, const void* data, size_t size, uint64_t offset);
void ReadAll(int fd, void* data, size_t size, uint64_t offset);
void SyncFile(int fd);
void SyncDirectoryOf(const std::string& path);

}  // namespace accessdb::journal
