// Layer: tables and catalog, write side. Makes a new, empty Access 2000-2003
// database (Jet 4, .mdb) from nothing, as the Jet engine lays one out:
//
//   page 0     header: version 1, code page 1252, sort order General
//              (0x409), the creation date, no password, pages unencoded
//   page 1     global page map (one inline row covering the whole page)
//   pages 2-5  the definitions of MSysObjects (indexes Id, the primary key,
//              and ParentIdName), MSysACEs (ObjectId), MSysQueries
//              (ObjectIdAttribute, the primary key) and MSysRelationships
//              (szObject, szReferencedObject, szRelationship); each
//              table's page is also its object id
//   then       their usage maps and one empty root page per index
//
// and then, through the write layer (which keeps every index), the catalog
// rows: the containers, MSysDb, the system tables and their access rights.
//
// The program needs this wherever it must hand out an .mdb without one to
// copy: the build makes its sample database with it (ferrolink-access create).
#pragma once

#include "accessdb/internal.h"

#include <string>

namespace accessdb::write {

// Creates the database at `path`. Throws AccessError "Database already
// exists." when `path` exists; nothing is left at `path` when it fails. The
// file appears under its name only once it is complete.
void CreateJet4Database(const std::string& path);

}  // namespace accessdb::write
