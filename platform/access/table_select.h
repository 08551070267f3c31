// Recognising the two row queries the program sends to Access:
// "SELECT * FROM [name]" and "SELECT top N * FROM [name]" (any letter case,
// any blanks, an optional ";"). Everything else goes to the engine's SQL
// layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ferrolink::data {

struct TableSelect {
  std::string table;
  std::optional<int64_t> top;  // TOP N
};

std::optional<TableSelect> ParseTableSelect(const std::string& sql);

}  // namespace ferrolink::data
