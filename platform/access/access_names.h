// How Access compares object names, for the program above the data layer:
// the engine's own rule (letter case ignored in every script Access names
// are written in), so that a list, a rename and the engine never disagree
// on whether two names are one object. Text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ferrolink::data {

// True when the two names name the same Access object.
bool SameAccessName(std::string_view a, std::string_view b);

// A key for maps and sets of Access names: equal keys, one object.
std::string FoldAccessName(std::string_view name);

}  // namespace ferrolink::data
