// Character codes of Access's text sort orders: for every UTF-16 code unit,
// how it enters a text index key.
//
// Layer: index keys. Built once, on first use, from the tables compiled in by
// sort_order_data.cpp; read by text_key.cpp only.
//
// The kinds (the first letter of a line in the tables):
//   Simple           'S'  inline sort bytes only
//   International    'I'  inline bytes, plus an accent code kept apart
//   Unprintable      'U'  no inline bytes; a code in the unprintable part
//   UnprintableExt   'P'  no inline bytes; adds to the previous accent code
//   InternationalExt 'Z'  inline bytes, optional accent code, a 2-bit flag
//   Significant      'G'  (Access 97) inline bytes; counts for accent places
//   Ignored          'X'  leaves no trace in the key
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <vector>

namespace accessdb {

// The collations Access uses for text indexes. A Text/Memo column names its
// own: 1033 with version 0 is "General - Legacy" (Access 2000-2007 and some
// later files), version 1 is "General" (Access 2010 and later); Access 97
// files use its older "General".
enum class TextSortOrder : uint8_t { General97, GeneralLegacy, General };

enum class CharCodeKind : uint8_t {
  Ignored, Simple, International, Unprintable, UnprintableExt, InternationalExt, Significant,
};

struct CharCode {
  CharCodeKind kind = CharCodeKind::Ignored;
  uint8_t inline_len = 0;
  uint8_t extra_len = 0;
  uint8_t crazy_flag = 0;   // InternationalExt: 2 or 3
  uint8_t inline_bytes[8] = {};
  // International(Ext): the accent code; Unprintable: its code;
  // UnprintableExt: the amount added to the previous accent code.
  uint8_t extra_bytes[3] = {};
};

class CharCodeTable {
 public:
  explicit CharCodeTable(TextSortOrder order);
  const CharCode& lookup(char16_t c) const;

 private:
  TextSortOrder order_;
  std::vector<CharCode> codes_;        // U+0000 .. U+FFFF (General97: U+0000..U+00FF)
  std::vector<uint8_t> map97_;         // General97: U+0152.. back to single-byte codes
};

// The shared table of a sort order (built on first use, thread-safe).
const CharCodeTable& CharCodesFor(TextSortOrder order);

}  // namespace accessdb
