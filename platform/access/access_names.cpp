// The engine's name comparison, handed to the program (see access_names.h).
#include "platform/access/access_names.h"

#include "accessdb/name_compare.h"

namespace ferrolink::data {

bool SameAccessName(std::string_view a, std::string_view b) { return accessdb::SameAccessName(a, b); }

std::string FoldAccessName(std::string_view name) { return accessdb::FoldAccessName(name); }

}  // namespace ferrolink::data
