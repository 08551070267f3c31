// Index verification for `ferrolink-access check`: every real index of every
// local table (the system tables included) against the table's rows.
//
// Layer: index pages, reading through the public read API (database.h) for
// definitions and rows and through the pager for index pages. Changes
// nothing.
//
// An index passes when its pages are well-formed (right page types, entries
// inside their pages, the leaf chain and the node entries agreeing with the
// tree), its entries are strictly ordered, it holds exactly one entry per row
// (keys rebuilt from the row's values; none for an all-null row of an index
// that ignores nulls) and a unique index repeats no key.
#pragma once

#include "accessdb/internal.h"

#include <functional>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/index/index_tree.h"

namespace accessdb {

// Walks one index tree from its root and checks its structure: page types,
// owner TDEF page, uniform leaf depth, node entries equal to the last entry
// under their child, the leaf chain, strictly increasing entries. Problems go
// to `problems` (each prefixed with `where`). Pages are read as stored (not
// from the tree's cache) and not kept: `visit` sees each leaf entry in order.
void WalkIndexTree(IndexTree& tree, const std::string& where, std::vector<std::string>& problems,
                   const std::function<void(const IndexEntry&)>& visit);

// The same, collecting the leaf entries.
std::vector<IndexEntry> CheckIndexTree(IndexTree& tree, uint32_t tdef_page, const std::string& where,
                                       std::vector<std::string>& problems);

struct IndexCheckResult {
  std::vector<std::string> problems;   // empty when sound
  std::vector<std::string> notes;      // what could not be checked, and why
  size_t indexes_checked = 0;
  size_t entries_checked = 0;
};

// Checks the indexes of one table.
void CheckTableIndexes(Database& db, const TableDef& table, IndexCheckResult& result);

// Checks the indexes of every local table in the catalog.
IndexCheckResult CheckAllIndexes(Database& db);

// The name an index is known by: its first logical index's name, or "#n".
std::string IndexDisplayName(const TableDef& table, const RealIndexDef& index);

}  // namespace accessdb
