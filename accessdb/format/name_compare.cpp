// Layer: format. Case-insensitive Access names (see name_compare.h).
//
// The folding table is small on purpose: the letters with case that Access
// names are written in (Latin with its extensions, Greek, Cyrillic,
// Armenian, the full-width forms). Scripts without case fold to
// themselves. The engine carries no Unicode library, and a name lookup
// must not depend on the locale the program happens to run in.
#include "accessdb/name_compare.h"

#include <cstdint>

namespace accessdb {
namespace {

// Decodes one UTF-8 sequence at s[i]; a malformed byte comes back as itself
// (marked by `valid` = false) and one byte is consumed.
char32_t Decode(std::string_view s, size_t& i, bool& valid) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  valid = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const int extra = b0 >= 0xF0 && b0 < 0xF5 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
  if (extra > 0 && i + size_t(extra) < s.size()) {
    char32_t cp = b0 & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char b = byte(i + size_t(k));
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not letters: they stay bytes.
    if (extra == 2) ok = ok && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    if (extra == 3) ok = ok && cp >= 0x10000 && cp <= 0x10FFFF;
    if (ok) {
      i += size_t(extra) + 1;
      return cp;
    }
  }
  valid = false;
  ++i;
  return b0;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Upper-case letters whose lower case is the next code point, in runs where
// upper and lower alternate (even = upper unless the run says otherwise).
bool InAlternatingRun(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last && (c - first) % 2 == 0; }

char32_t Lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1
  if (c == 0x178) return 0xFF;                                // Ÿ
  if (c == 0x130) return 'i';                                 // İ
  if (InAlternatingRun(c, 0x100, 0x12E) || InAlternatingRun(c, 0x132, 0x136) ||
      InAlternatingRun(c, 0x14A, 0x176) || InAlternatingRun(c, 0x1DE, 0x1EE) ||
      InAlternatingRun(c, 0x1F8, 0x21E) || InAlternatingRun(c, 0x222, 0x232))
    return c + 1;
  if (InAlternatingRun(c, 0x139, 0x147) || InAlternatingRun(c, 0x179, 0x17D) ||
      InAlternatingRun(c, 0x1CD, 0x1DB))
    return c + 1;
  // Greek
  if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) return c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (c == 0x3C2) return 0x3C3;  // final sigma names the same letter
  if (InAlternatingRun(c, 0x3D8, 0x3EE)) return c + 1;
  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (InAlternatingRun(c, 0x460, 0x480) || InAlternatingRun(c, 0x48A, 0x4BE) ||
      InAlternatingRun(c, 0x4D0, 0x52E))
    return c + 1;
  if (c == 0x4C0) return 0x4CF;
  if (InAlternatingRun(c, 0x4C1, 0x4CD)) return c + 1;
  // Armenian
  if (c >= 0x531 && c <= 0x556) return c + 0x30;
  // Latin and Greek extended
  if (InAlternatingRun(c, 0x1E00, 0x1E94) || InAlternatingRun(c, 0x1EA0, 0x1EFE)) return c + 1;
  if (c == 0x1E9E) return 0xDF;  // capital sharp s
  // Full-width Latin
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

}  // namespace

std::string FoldAccessName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    bool valid = true;
    const char32_t cp = Decode(name, i, valid);
    if (!valid)
      out += char(cp);
    else
      Encode(Lower(cp), out);
  }
  return out;
}

bool SameAccessName(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && a == b) return true;
  return FoldAccessName(a) == FoldAccessName(b);
}

bool AccessNameLess(std::string_view a, std::string_view b) {
  const std::string fa = FoldAccessName(a), fb = FoldAccessName(b);
  if (fa != fb) return fa < fb;
  return a < b;
}

}  // namespace accessdb
