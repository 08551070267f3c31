// The sort-order code tables as compiled into the library (see
// sort_order/NOTICE for their origin and CMakeLists.txt for how the build
// embeds them). Each is the text of the table file: one line per character
// code, starting at U+0000 (basic tables) or U+0100 (extended tables, which
// skip the surrogate range U+D800..U+DFFF).
//
// Layer: index keys. Only text_key_codes.cpp reads these.
#pragma once

#include "accessdb/internal.h"

namespace accessdb::sort_order_data {

extern const char* const index_codes_gen;
extern const char* const index_codes_ext_gen;
extern const char* const index_codes_genleg;
extern const char* const index_codes_ext_genleg;
extern const char* const index_codes_gen_97;
extern const char* const index_mappings_ext_gen_97;

}  // namespace accessdb::sort_order_data
