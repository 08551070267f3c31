// Layer 1, file and journal: who else holds the database.
//
// A writer takes an exclusive open-file-description lock (F_OFD_SETLK) on
// the whole database file: it conflicts with our other writers, in this
// process or another, and with POSIX locks other programs hold. Microsoft
// Access marks a database it has open with a lock file beside it (.ldb for
// .mdb/.mde, .laccdb for .accdb/.accde) whose byte ranges it keeps locked;
// such a file left behind after a crash holds no locks and is ignored.
#pragma once

#include "accessdb/internal.h"

#include <string>

namespace accessdb {

// The Access lock file that belongs to a database path ("" for unknown extensions).
std::string AccessLockFilePath(const std::string& database_path);

// True when the Access lock file beside the database exists and some process
// holds a lock in it.
bool AccessLockFileIsLive(const std::string& database_path);

// Takes the exclusive write lock on `fd`; false when another holder has it.
bool TryLockForWriting(int fd);

}  // namespace accessdb
