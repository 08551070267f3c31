// Access names (tables, queries, fields, indexes) are equal when they differ
// in letter case only, in every script Access accepts: "Ärger" and "ärger",
// "ΣΙΓΜΑ" and "σιγμα", "ДОМ" and "дом" name one object. This is the one
// place that knows how; the engine and the program compare names through
// it.
//
// Part of the engine's public surface (defined in format/name_compare.cpp).
// Text is UTF-8; bytes that are not valid UTF-8 compare as they are.
#pragma once

#include <string>
#include <string_view>

namespace accessdb {

// The name with every letter in its lower-case form (simple case folding of
// the Latin, Greek, Cyrillic, Armenian and full-width letters); a key for
// maps and sets of names.
std::string FoldAccessName(std::string_view name);

// True when the two names name the same object.
bool SameAccessName(std::string_view a, std::string_view b);

// The order Access lists names in: by folded name, and names equal but for
// letter case by their stored bytes, so that the order is total.
bool AccessNameLess(std::string_view a, std::string_view b);

}  // namespace accessdb
