// Text key encoding. The layout, for "General" and "General - Legacy":
//
//   inline codes of each character
//   01                                   end of the inline part
//   [accent codes]                       one per character up to the last
//                                        accented one (02 = no accent)
//   [01 01 [flag bytes FF 02 80 FF 80 [FF]] [01 unprintable codes]]
//   00                                   end of the key
//
// For a descending column every byte up to the end is inverted and one more
// 00 closes it. Access 97 has a simpler layout: inline codes, then either 00
// or a nibble string of accent codes framed by zero nibbles.
#include "accessdb/index/text_key.h"

#include <algorithm>

namespace accessdb {
namespace {

constexpr uint8_t kEndText = 0x01;
constexpr uint8_t kEndExtraText = 0x00;
constexpr uint8_t kAccentPlaceholder = 0x02;
constexpr int kUnprintableCountStart = 7;
constexpr int kUnprintableCountMultiplier = 4;
constexpr int kUnprintableOffsetFlags = 0x8000;
constexpr uint8_t kUnprintableMidfix = 0x06;
constexpr uint8_t kFlagCodeStart = 0x80;
constexpr uint8_t kFlagCodeIgnoredAtEnd = 0x03;
constexpr uint8_t kFlagCodesSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kFlagCodesUnprintableSuffix = 0xFF;

void TrimTrailing(std::vector<uint8_t>& bytes, uint8_t lo, uint8_t hi) {
  while (!bytes.empty() && bytes.back() >= lo && bytes.back() <= hi) bytes.pop_back();
}

void Invert(std::vector<uint8_t>& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) out[i] = uint8_t(~out[i]);
}

// The accent part. Each character with inline codes owns one position; the
// ones without an accent are filled with placeholders only when a later
// character needs its position.
struct AccentCodes {
  std::vector<uint8_t> bytes;
  size_t chars = 0;          // positions accounted for so far
  size_t modifier_prefix = 0;  // a leading modifier that had nothing to modify
  bool started = false;

  void add(size_t char_offset, const CharCode& code) {
    started = true;
    if (chars < char_offset) {
      bytes.insert(bytes.end(), char_offset - chars, kAccentPlaceholder);
      chars = char_offset;
    }
    if (code.kind != CharCodeKind::UnprintableExt) {
      bytes.insert(bytes.end(), code.extra_bytes, code.extra_bytes + code.extra_len);
      ++chars;
    } else if (!bytes.empty()) {
      bytes.back() = uint8_t(bytes.back() + code.extra_bytes[0]);
    } else {
      bytes.push_back(code.extra_bytes[0]);
      modifier_prefix = 1;
    }
  }
};

void AppendUnprintable(size_t char_offset, const CharCode& code, const AccentCodes& accents,
                       std::vector<uint8_t>& unprintable) {
  // The position counts bytes of the accent part as it would stand at this
  // point, not characters.
  long position = long(char_offset);
  if (accents.started)
    position = long(accents.bytes.size()) + (long(char_offset) - long(accents.chars)) -
               long(accents.modifier_prefix);
  int offset = (kUnprintableCountStart + kUnprintableCountMultiplier * int(position)) |
               kUnprintableOffsetFlags;
  unprintable.push_back(uint8_t((offset >> 8) & 0xFF));
  unprintable.push_back(uint8_t(offset & 0xFF));
  unprintable.push_back(kUnprintableMidfix);
  unprintable.insert(unprintable.end(), code.extra_bytes, code.extra_bytes + code.extra_len);
}

void AppendFlagCodes(std::vector<uint8_t> flags, std::vector<uint8_t>& out) {
  TrimTrailing(flags, kFlagCodeIgnoredAtEnd, kFlagCodeIgnoredAtEnd);
  // Three 2-bit flags per byte under a common 10 prefix.
  uint8_t current = kFlagCodeStart;
  int filled = 0;
  for (uint8_t flag : flags) {
    current = uint8_t(current | (flag << ((2 - filled) * 2)));
    if (++filled == 3) {
      out.push_back(current);
      current = kFlagCodeStart;
      filled = 0;
    }
  }
  if (filled > 0) out.push_back(current);
  out.insert(out.end(), std::begin(kFlagCodesSuffix), std::end(kFlagCodesSuffix));
}

void AppendGeneralKey(std::u16string_view text, TextSortOrder order, bool ascending,
                      std::vector<uint8_t>& out) {
  const CharCodeTable& table = CharCodesFor(order);
  size_t start = out.size();
  AccentCodes accents;
  std::vector<uint8_t> unprintable;
  std::vector<uint8_t> flags;
  bool has_unprintable = false, has_flags = false;
  size_t char_offset = 0;
  for (char16_t c : text) {
    const CharCode& code = table.lookup(c);
    size_t this_offset = char_offset;
    if (code.inline_len > 0) {
      out.insert(out.end(), code.inline_bytes, code.inline_bytes + code.inline_len);
      ++char_offset;
    }
    switch (code.kind) {
      case CharCodeKind::Simple:
      case CharCodeKind::Significant:
      case CharCodeKind::Ignored:
        continue;
      case CharCodeKind::International:
        accents.add(this_offset, code);
        break;
      case CharCodeKind::UnprintableExt:
        accents.add(this_offset, code);
        break;
      case CharCodeKind::Unprintable:
        AppendUnprintable(this_offset, code, accents, unprintable);
        has_unprintable = true;
        break;
      case CharCodeKind::InternationalExt:
        if (code.extra_len > 0) accents.add(this_offset, code);
        flags.push_back(code.crazy_flag);
        has_flags = true;
        break;
    }
  }
  out.push_back(kEndText);

  TrimTrailing(accents.bytes, 0x00, kAccentPlaceholder);
  bool has_accents = !accents.bytes.empty();
  if (has_accents || has_unprintable || has_flags) {
    out.insert(out.end(), accents.bytes.begin(), accents.bytes.end());
    if (has_flags || has_unprintable) {
      out.push_back(kEndText);
      out.push_back(kEndText);
      if (has_flags) {
        AppendFlagCodes(flags, out);
        if (has_unprintable) out.push_back(kFlagCodesUnprintableSuffix);
      }
      if (has_unprintable) {
        out.push_back(kEndText);
        out.insert(out.end(), unprintable.begin(), unprintable.end());
      }
    }
  }
  if (!ascending) {
    out.push_back(kEndExtraText);
    Invert(out, start);
  }
  out.push_back(kEndExtraText);
}

// Access 97: accent codes are nibbles; only "significant" characters (those
// that have accented forms) take a placeholder position.
class NibbleWriter {
 public:
  explicit NibbleWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void put(uint8_t nibble) {
    if (count_ % 2 == 0) {
      bytes_.push_back(uint8_t((nibble << 4) & 0xF0));
    } else {
      bytes_.back() = uint8_t(bytes_.back() | (nibble & 0x0F));
    }
    ++count_;
  }

 private:
  std::vector<uint8_t>& bytes_;
  size_t count_ = 0;
};

void AppendGeneral97Key(std::u16string_view text, bool ascending, std::vector<uint8_t>& out) {
  const CharCodeTable& table = CharCodesFor(TextSortOrder::General97);
  size_t start = out.size();
  std::vector<uint8_t> extra;
  NibbleWriter nibbles(extra);
  bool has_extra = false;
  size_t significant = 0;
  for (char16_t c : text) {
    const CharCode& code = table.lookup(c);
    if (code.inline_len > 0) out.insert(out.end(), code.inline_bytes, code.inline_bytes + code.inline_len);
    if (code.kind == CharCodeKind::Simple) continue;
    if (code.kind == CharCodeKind::Significant) {
      ++significant;
      continue;
    }
    if (code.extra_len == 0) continue;
    if (!has_extra) {
      nibbles.put(0);
      has_extra = true;
    }
    for (; significant > 0; --significant) nibbles.put(kAccentPlaceholder);
    nibbles.put(code.extra_bytes[0]);
  }
  if (has_extra) {
    nibbles.put(0);
    out.insert(out.end(), extra.begin(), extra.end());
  } else {
    out.push_back(kEndExtraText);
  }
  if (!ascending) Invert(out, start);
}

}  // namespace

void AppendTextKey(std::u16string_view text, TextSortOrder order, bool ascending,
                   std::vector<uint8_t>& out) {
  if (text.size() > kMaxIndexedTextChars) text = text.substr(0, kMaxIndexedTextChars);
  if (order == TextSortOrder::General97) {
    AppendGeneral97Key(text, ascending, out);
  } else {
    AppendGeneralKey(text, order, ascending, out);
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        char32_t v = b & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          uint8_t cb = uint8_t(s[i + k]);
          if ((cb & 0xC0) != 0x80) { ok = false; break; }
          v = (v << 6) | (cb & 0x3F);
        }
        if (ok) cp = v; else len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp > 0x10FFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

}  // namespace accessdb
