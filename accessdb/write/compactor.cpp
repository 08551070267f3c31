// Layer: tables and pages, write side (see compactor.h).
#include "accessdb/write/compactor.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "accessdb/database.h"
#include "accessdb/error.h"
#include "accessdb/file/file_system.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_check.h"
#include "accessdb/write/free_space_map.h"
#include "accessdb/write/storage_check.h"

namespace accessdb::write {
namespace {

// Live rows of every local table, by name.
std::map<std::string, uint64_t> RowCounts(Database& db) {
  std::map<std::string, uint64_t> counts;
  for (const auto& e : db.catalog()) {
    if (!e.isTable()) continue;
    auto cur = db.scan(db.tableAtPage(e.tdefPage(), e.name), false);
    uint64_t n = 0;
    while (cur->next()) ++n;
    counts[e.name] = n;
  }
  return counts;
}

[[noreturn]] void CopyNotClean(const std::string& why) {
  throw AccessError("The compacted copy did not check clean (" + why + "); the database was left as it was.", 0);
}

// Cuts the free pages at the end of the copy off; returns its new size.
uint64_t CutTrailingFreePages(const std::string& copy, const std::string& password) {
  uint64_t keep_bytes = 0;
  {
    OpenOptions o{password, true};
    auto db = Database::open(copy, o);
    Pager& pager = db->pager();
    FreeSpaceMap map(pager, db->format());
    uint32_t keep = pager.pageCount();
    while (keep > 3 && map.isFree(keep - 1)) --keep;
    keep_bytes = uint64_t(keep) * pager.pageSize();
  }
  int error = 0;
  auto file = CurrentFileSystem().open(copy, FileAccess::ReadWrite, &error);
  if (!file) ThrowFileError(error);
  if (file->size() > keep_bytes) file->truncate(keep_bytes);
  file->sync();
  return file->size();
}

}  // namespace

CompactResult CompactFile(const std::string& path, const std::string& password) {
  CompactResult result;
  OpenOptions o{password, true};
  auto original = Database::open(path, o);  // the write lock, and any interrupted statement put back
  result.size_before = original->pager().fileSize();
  const std::map<std::string, uint64_t> counts = RowCounts(*original);

  const std::string copy = path + ".compacting";
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  std::filesystem::remove(JournalPath(copy), ec);
  try {
    std::filesystem::copy_file(path, copy, ec);
    if (ec) ThrowFileError(ec.value());
    result.size_after = CutTrailingFreePages(copy, password);

    auto check = Database::open(copy, {password});
    if (RowCounts(*check) != counts) CopyNotClean("its tables or row counts differ from the original's");
    StorageCheckResult storage = CheckStorage(*check);
    if (!storage.problems.empty()) CopyNotClean(storage.problems.front());
    IndexCheckResult indexes = CheckAllIndexes(*check);
    if (!indexes.problems.empty()) CopyNotClean(indexes.problems.front());
    check.reset();

    if (std::rename(copy.c_str(), path.c_str()) != 0) ThrowFileError(errno);
    CurrentFileSystem().syncDirectoryOf(path);
  } catch (...) {
    std::filesystem::remove(copy, ec);
    std::filesystem::remove(JournalPath(copy), ec);
    throw;
  }
  return result;
}

}  // namespace accessdb::write
