// Text as the file stores it, turned into UTF-8: UCS-2 (Jet4+), Jet4's
// "Unicode compression", and the single-byte code pages of Jet3 files.
//
// Layer: format (used by the header for passwords, by record/ for values and
// by table/ for names).
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace accessdb {

// Appends UTF-8 for `length` bytes of UCS-2LE (an odd trailing byte is
// ignored; unpaired surrogates become U+FFFD).
void AppendUcs2Text(const uint8_t* data, size_t length, std::string& out);
inline std::string DecodeUcs2Text(const uint8_t* data, size_t length) {
  std::string s;
  AppendUcs2Text(data, length, s);
  return s;
}

// A Jet4+ text value: compressed when it starts with FF FE (then runs of
// one-byte Latin-1 characters and of UCS-2 alternate, separated by 00
// bytes), plain UCS-2LE otherwise.
void AppendJet4Text(const uint8_t* data, size_t length, std::string& out);

// Single-byte code page text (Jet3). Knows 1250-1258, 874 and 437/850 by
// table; other code pages go through iconv.
void AppendCodePageText(const uint8_t* data, size_t length, uint16_t code_page, std::string& out);
inline std::string DecodeCodePageText(const uint8_t* data, size_t length, uint16_t code_page) {
  std::string s;
  AppendCodePageText(data, length, code_page, s);
  return s;
}

// Appends the UTF-8 form of one code point.
void AppendUtf8(uint32_t cp, std::string& out);

// Reads the code point at s[i] and moves i past it; malformed or cut-off
// bytes give U+FFFD.
uint32_t NextUtf8CodePoint(const std::string& s, size_t& i);

}  // namespace accessdb
