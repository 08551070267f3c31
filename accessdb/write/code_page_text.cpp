// Layer: rows, write side (see code_page_text.h).
#include "accessdb/write/code_page_text.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include "accessdb/error.h"
#include "accessdb/format/text_codec.h"

namespace accessdb::write {
namespace {

// Code point -> byte, built by decoding each of the 256 bytes once. A byte
// the code page leaves undefined decodes to U+FFFD and is never chosen.
const std::unordered_map<uint32_t, uint8_t>& InverseTable(uint16_t code_page) {
  static std::mutex mu;
  static std::map<uint16_t, std::unordered_map<uint32_t, uint8_t>> tables;
  std::lock_guard<std::mutex> lock(mu);
  auto it = tables.find(code_page);
  if (it != tables.end()) return it->second;
  std::unordered_map<uint32_t, uint8_t> inverse;
  for (int b = 1; b < 256; ++b) {
    uint8_t byte = uint8_t(b);
    std::string s = DecodeCodePageText(&byte, 1, code_page);
    size_t i = 0;
    if (s.empty()) continue;
    uint32_t cp = NextUtf8CodePoint(s, i);
    if (i != s.size() || cp == 0xFFFD) continue;
    inverse.emplace(cp, byte);  // the first byte wins where two decode alike
  }
  return tables.emplace(code_page, std::move(inverse)).first->second;
}

}  // namespace

bool EncodeCodePageText(const std::string& utf8, uint16_t code_page, std::vector<uint8_t>& out,
                        std::string* bad) {
  const auto& inverse = InverseTable(code_page);
  const size_t start = out.size();
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t at = i;
    uint32_t cp = NextUtf8CodePoint(utf8, i);
    if (cp < 0x80) {  // every Windows code page keeps ASCII
      out.push_back(uint8_t(cp));
      continue;
    }
    auto found = inverse.find(cp);
    if (found == inverse.end()) {
      out.resize(start);
      if (bad) *bad = utf8.substr(at, i - at);
      return false;
    }
    out.push_back(found->second);
  }
  return true;
}

void EncodeCodePageValue(const std::string& utf8, uint16_t code_page, const std::string& column,
                         std::vector<uint8_t>& out) {
  std::string bad;
  if (!EncodeCodePageText(utf8, code_page, out, &bad))
    throw AccessError("The character '" + bad + "' in field '" + column + "' cannot be stored in this "
                      "Access 97 database: its code page (" + std::to_string(code_page) +
                      ") has no such character.");
}

}  // namespace accessdb::write
