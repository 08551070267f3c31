// Text index keys: how Access turns a Text or Memo value into the bytes of
// an index entry under one of its sort orders.
//
// Layer: index keys. Uses text_key_codes (the per-character codes); used by
// index_key.cpp. Pure functions, no pages.
//
// A key holds the inline sort codes of the characters (case and most accents
// fold away, so "abc" and "ABC" share a key — which is why a unique text
// index treats them as duplicates), then the accent, unprintable and other
// secondary codes, so that different spellings still sort apart.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accessdb/index/text_key_codes.h"

namespace accessdb {

// Only the first 255 characters of a text take part in its key.
inline constexpr size_t kMaxIndexedTextChars = 255;

// Appends the key bytes of `text` (after the entry's start flag) to `out`.
void AppendTextKey(std::u16string_view text, TextSortOrder order, bool ascending,
                   std::vector<uint8_t>& out);

// UTF-8 to UTF-16 code units (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace accessdb
