// Layer: tables and pages, write side. Compacting a database file: a copy
// is made beside it, the free pages at the end of the copy are cut off, the
// copy is checked (every row readable and counted as in the original, usage
// maps, pages and every index sound), and only then does it replace the
// file. The original is held with the write lock throughout, so nobody
// changes it meanwhile; any failure leaves it untouched and removes the copy.
//
// Freed pages inside the file are not moved: new pages come from them first
// (free_space_map.h), so what a dropped table leaves at the end is what
// compacting gives back.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>

namespace accessdb::write {

struct CompactResult {
  uint64_t size_before = 0;
  uint64_t size_after = 0;
};

// Throws AccessError (the original unchanged) when the file cannot be opened
// for writing, the copy cannot be written, or the copy does not check clean.
CompactResult CompactFile(const std::string& path, const std::string& password);

}  // namespace accessdb::write
