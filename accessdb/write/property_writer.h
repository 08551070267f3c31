// Layer: tables and catalog, write side. Builds the LvProp block of a new
// table (the format column_properties.h reads): the "MR2\0" or "KKD\0"
// header, the chunk of property names, then one chunk per column that has
// properties. The write path stores column defaults this way, as Access
// keeps them: a DefaultValue property holding the default's text (Memo).
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "accessdb/format/format_info.h"

namespace accessdb::write {

// (column name, DefaultValue text) for each column with a default; empty
// when no column has one (the table then gets no LvProp).
std::vector<uint8_t> ColumnDefaultsBlock(const FormatInfo& format,
                                         const std::vector<std::pair<std::string, std::string>>& defaults);

}  // namespace accessdb::write
