// Layer 1, file and journal: the rollback journal's on-disk layout.
//
// A statement that overwrites pages of the database first copies their
// original stored bytes (encrypted pages stay encrypted) into the journal
// "<database>-journal":
//
//   header   "FLJRNL" 0x02 0x00 | page size u32 | nonce u32 |
//            original file size u64 | flags u32 | new file size u64 |
//            0 u32 | page count u32 | (page number u32, post-image hash u32) *
//            count | checksum u32 (of everything before it)
//   records  page number u32 | checksum u32 | page bytes
//
// All numbers little-endian. The nonce is fresh for every statement and goes
// into every record checksum, so records left over from an earlier, longer
// statement never pass as this statement's.
//
// A journal whose header is valid belongs to the last statement. Whether
// that statement finished is told by the file itself: a statement written to
// the database in one go (flag kPostImage) lists every page it writes with a
// hash of its new bytes. When the file has the new size and every page its
// new bytes, the statement completed and nothing is done. When every page
// holds either its old or its new bytes, the statement was interrupted: its
// records are put back and the file is cut to its original size, which
// restores it exactly. Anything else means another program changed the file
// since: the journal is stale and the file is left alone. Post-images are
// used for statements written in one go without a sync per statement (the
// program's connection); they spare a write per statement. A statement that
// spilled to the file early, or one synced against power cuts (where a torn
// page could pass for another program's change), gets no post-image and its
// journal is retired (magic zeroed) when it commits, so a valid journal
// without post-image always means an interrupted statement.
//
// Only the Pager uses this file.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accessdb/file/file_system.h"

namespace accessdb::journal {

inline constexpr size_t kRecordHeaderSize = 8;
inline constexpr uint32_t kPostImage = 1;

struct Header {
  uint32_t page_size = 0;
  uint32_t nonce = 0;
  uint64_t original_size = 0;
  uint32_t flags = 0;              // kPostImage
  uint64_t new_size = 0;           // kPostImage: the file size after the statement
  std::vector<uint32_t> pages;     // kPostImage: the pages written, ascending
  std::vector<uint32_t> page_hashes;  // kPostImage: PageHash of each one's new bytes
};

struct Record {
  uint32_t page = 0;
  std::vector<uint8_t> bytes;
};

struct HotJournal {
  Header header;
  std::vector<Record> records;  // the valid records, in journal order
};

enum class JournalState { Completed, Interrupted, Stale };
// What the journal's statement left in the file (see above). Journals
// without a post-image are Interrupted: they are retired when they commit.
JournalState Classify(const HotJournal& hot, File& db);

// Appends the encoded header to `out`.
void EncodeHeader(const Header& header, std::vector<uint8_t>& out);
// Hash of the stored bytes a statement writes to one page.
uint32_t PageHash(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size);
uint32_t RecordChecksum(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size);
// Appends one record (header + bytes) to `out`.
void AppendRecord(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out);

// Reads the journal; nothing when it has no valid header.
std::optional<HotJournal> ReadHot(File& journal);

// Writes the hot journal's records back into the database, cuts it to its
// original size and, with `sync`, syncs it. Throws AccessError on an I/O
// failure.
void PlayBack(const HotJournal& hot, File& db, bool sync);

// Zeroes the journal's magic: the statement it held is finished.
void Retire(File& journal, bool sync);

}  // namespace accessdb::journal
