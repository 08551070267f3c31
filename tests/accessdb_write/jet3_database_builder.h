// Builds, for the tests, a new empty Access 97 (Jet 3) database as Access 97
// lays one out: no file made by Access 97 is available to copy.
//
//   page 0   header: version 0, sort order General (0x409), the code page
//   page 1   global page map (one inline row covering the whole page)
//   page 2   MSysObjects' definition: the 17 catalog columns and its two
//            indexes, Id (primary key) and ParentIdName
//   page 3   usage maps of MSysObjects and of its two indexes
//   page 4,5 the (empty) index root pages
//   then     MSysACEs, MSysQueries, MSysRelationships, the catalog rows
//            (containers, MSysDb, the system tables) and their access rights.
//
// The first six pages are laid out byte by byte here; the remaining system
// tables and all rows go in through the engine's write layer, in one journal
// statement. mdbtools, reading the result, is the independent check.
#pragma once

#include <cstdint>
#include <string>

namespace accessdb::testing {

// Writes the database to `path` (which must not exist).
void BuildAccess97Database(const std::string& path, uint16_t code_page = 1252);

}  // namespace accessdb::testing
