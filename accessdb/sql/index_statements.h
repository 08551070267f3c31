// Layer: SQL. What the key and index statements ask of the write layer:
// the indexes a CREATE TABLE's PRIMARY KEY and UNIQUE constraints make,
// named as Access names them ("PrimaryKey" for a primary key written
// without a name, the column's name for an unnamed UNIQUE column).
#pragma once

#include "accessdb/internal.h"

#include <vector>

#include "accessdb/sql/statement.h"
#include "accessdb/write/index_creator.h"

namespace accessdb::sql {

// The indexes of the column and table constraints, in the order written.
// Throws Access's errors for a constraint that names no column of the table
// or a second primary key.
std::vector<write::NewIndex> KeyIndexesOf(const CreateTable& create);

}  // namespace accessdb::sql
