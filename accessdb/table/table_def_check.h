// Layer: table. What the rest of the engine trusts in a table definition,
// and in the catalog's own definition, checked when they are read: a
// damaged definition is refused with the corrupt-database error before a
// row is decoded or written with it.
//
// The write path leans on these: the row encoder sets null-mask bits by
// column number and places fixed columns by offset; the catalog writer and
// reader index MSysObjects rows by its Id, Name and Type columns; DROP frees
// the pages of a definition chain.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

// Column numbers inside the row's null mask, fixed columns inside a row,
// decimals of at most 28 digits,
// counts an Access 97 row can store, index columns that exist, logical
// indexes naming a real one.
void CheckTableDef(const TableDef& def, const FormatInfo& format, const std::string& path);

// MSysObjects has Id (Long), Name (Text) and Type (Integer), and ParentId
// and Flags (Long) where present.
void CheckCatalogDef(const TableDef& objects, const std::string& path);

// The pages of the definition chain that starts at `tdef_page`, in order.
std::vector<uint32_t> TableDefChain(Pager& pager, const FormatInfo& format, uint32_t tdef_page);

// Refuses (corrupt-database error) when a page of the definition chain of
// the table at `tdef_page` is also part of another table's chain: dropping
// the table would free that other table's definition.
void CheckTableDefChainIsItsOwn(Database& db, uint32_t tdef_page);

}  // namespace accessdb
