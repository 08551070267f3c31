// Layer 1, file and journal: who else holds the database.
//
// Our programs coordinate through open-file-description locks (F_OFD_SETLK)
// on bytes far beyond the end of any Access file (2 GB at most), so that no
// lock ever covers data:
//   writer byte      a writer holds it exclusively while the file is open:
//                    it conflicts with our other writers, in this process or
//                    another, and with whole-file POSIX locks other programs
//                    hold;
//   commit byte      a writer holds it exclusively while it writes pages
//                    and journal (a spill of a long statement, or the end of
//                    a statement); a reader holds it shared while it reads
//                    from the file, so it never reads half-written pages;
//   generation ring  a writer holds one of these bytes shared and moves to
//                    the next one each time a statement reached the file; a
//                    reader notes which one is held when it opens, and a
//                    different one later means the file changed under it.
// Microsoft
// Access marks a database it has open with a lock file beside it (.ldb for
// .mdb/.mde, .laccdb for .accdb/.accde) whose byte ranges it keeps locked;
// such a file left behind after a crash holds no locks and is ignored.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>

namespace accessdb {

// The Access lock file that belongs to a database path ("" for unknown extensions).
std::string AccessLockFilePath(const std::string& database_path);

// True when the Access lock file beside the database exists and some process
// holds a lock in it.
bool AccessLockFileIsLive(const std::string& database_path);

namespace lock_byte {
inline constexpr uint64_t kWriter = uint64_t(1) << 40;
inline constexpr uint64_t kCommit = kWriter + 1;
inline constexpr uint64_t kGeneration = kWriter + 16;
inline constexpr uint64_t kGenerations = 4096;
}  // namespace lock_byte

enum class LockKind { Shared, Exclusive, Unlock };

// Takes (or, with Unlock, drops) a lock on [start, start + length) of `fd`;
// false when another holder has a conflicting one.
bool LockRange(int fd, uint64_t start, uint64_t length, LockKind kind);

// Start of the first lock another holder has in [start, start + length), or -1.
int64_t FindLock(int fd, uint64_t start, uint64_t length);

}  // namespace accessdb
