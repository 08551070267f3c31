// Layer: tables and pages, checking side of the write half. Verifies what
// the write path must keep true, for `ferrolink-access check` and the
// tests: every page a table's usage maps claim exists and belongs to that
// table (data pages owned by its TDEF, long-value pages marked LVAL, index
// pages owned by its TDEF); no page is claimed twice or marked free in the
// global page map while in use; every catalog table points to a TDEF whose
// row count matches its live rows (Access itself lets the counts of
// its system tables drift: those are notes, not problems). Changes nothing.
#pragma once

#include "accessdb/internal.h"

#include <string>
#include <vector>

#include "accessdb/database.h"

namespace accessdb::write {

struct StorageCheckResult {
  std::vector<std::string> problems;  // empty when sound
  std::vector<std::string> notes;     // oddities Access itself leaves (system tables' row counts)
  size_t tables_checked = 0;
  size_t pages_checked = 0;
};

StorageCheckResult CheckStorage(Database& db);

}  // namespace accessdb::write
