// Helpers for the index tests: hex text of byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace accessdb::testing {

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s.push_back(' ');
    s.push_back(digits[bytes[i] >> 4]);
    s.push_back(digits[bytes[i] & 15]);
  }
  return s;
}

}  // namespace accessdb::testing
