// Builds, for the tests, a new empty Access 97 (Jet 3) database as Access 97
// lays one out: no file made by Access 97 is available to copy.
//
//   page 0     header: version 0, sort order General (0x409), the code page
//   page 1     global page map (one inline row covering the whole page)
//   pages 2-5  the definitions of MSysObjects (its 17 columns, indexes Id
//              (primary key) and ParentIdName), MSysACEs (index ObjectId),
//              MSysQueries (primary key ObjectIdAttribute) and
//              MSysRelationships (szObject, szReferencedObject,
//              szRelationship); each table's page is also its object id
//   then       their usage maps (tables, indexes, long-value columns), one
//              empty root page per index, and the rows: the containers,
//              MSysDb, the system tables and their access rights.
//
// The pages are laid out byte by byte here; the rows go in through the
// engine's write layer (which keeps every index), in one journal statement.
// mdbtools, reading the result, is the independent check.
#pragma once

#include <cstdint>
#include <string>

namespace accessdb::testing {

// Writes the database to `path` (which must not exist). A non-zero
// `database_key` makes it an "encoded" database: every page after the
// header RC4-encrypted with the key XOR the page number. A `password`
// (up to 20 characters of the code page) is kept in the header, under the
// header's own mask only, as Access 97 keeps it.
void BuildAccess97Database(const std::string& path, uint16_t code_page = 1252, uint32_t database_key = 0,
                           const std::string& password = "");

// Adds the stored query `name`: SELECT * FROM `table` (catalog row, its
// MSysQueries rows and its access rights), as Access 97 stores one.
void AddAccess97SelectQuery(const std::string& path, const std::string& name, const std::string& table,
                            const std::string& password = "");

}  // namespace accessdb::testing
