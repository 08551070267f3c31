// Layer: rows, write side. Text going into a Jet 3 (Access 97) file: every
// name and every Text or Memo value is stored one byte per character in the
// file's code page (1252 Western, 1251 Cyrillic, ...). The table is the
// inverse of the read side's decoding, so what is written reads back as it
// was given.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace accessdb::write {

// Appends the code-page bytes of `utf8`. Returns false (and leaves `out` as
// it was) when some character has no byte in that code page; `bad` then
// holds that character in UTF-8.
bool EncodeCodePageText(const std::string& utf8, uint16_t code_page, std::vector<uint8_t>& out,
                        std::string* bad = nullptr);

// The same, throwing Access's error for a value of `column` that the code
// page cannot hold (Access 97 keeps text in one code page and would change
// such a character into another one silently; we refuse instead).
void EncodeCodePageValue(const std::string& utf8, uint16_t code_page, const std::string& column,
                         std::vector<uint8_t>& out);

}  // namespace accessdb::write
