// Text decoding (see text_codec.h).
#include "accessdb/format/text_codec.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace accessdb {

uint32_t NextUtf8CodePoint(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + size_t(extra) > s.size()) return 0xFFFD;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

void AppendUcs2Text(const uint8_t* data, size_t length, std::string& out) {
  const size_t units = length / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = data[2 * i] | (data[2 * i + 1] << 8);
    if (u < 0x80) {
      out.push_back(char(u));
      continue;
    }
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      uint32_t lo = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), out);
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(u, out);
  }
}

void AppendJet4Text(const uint8_t* data, size_t length, std::string& out) {
  if (length < 2 || data[0] != 0xFF || data[1] != 0xFE) {
    AppendUcs2Text(data, length, out);
    return;
  }
  // Compressed: segments separated by a 00 byte switch between one-byte
  // characters (the low byte of UCS-2) and plain UCS-2.
  bool compressed = true;
  size_t start = 2;
  for (size_t i = 2; i <= length; ++i) {
    if (i < length && data[i] != 0x00) continue;
    if (compressed) {
      for (size_t k = start; k < i; ++k) {
        if (data[k] < 0x80) out.push_back(char(data[k]));
        else AppendUtf8(data[k], out);
      }
    } else {
      AppendUcs2Text(data + start, i - start, out);
    }
    compressed = !compressed;
    start = i + 1;
  }
}

namespace {

using ByteTable = std::array<uint16_t, 128>;  // code points of bytes 0x80..0xFF

// Builds the upper half of a single-byte code page through iconv, once.
const ByteTable* TableFor(uint16_t code_page) {
  static std::mutex mu;
  static std::map<uint16_t, std::unique_ptr<ByteTable>> tables;
  std::lock_guard<std::mutex> lock(mu);
  auto it = tables.find(code_page);
  if (it != tables.end()) return it->second.get();
  auto table = std::make_unique<ByteTable>();
  std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == iconv_t(-1)) cd = iconv_open("UTF-32LE", "CP1252");
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b);
    uint32_t cp = 0;
    char* inp = &in;
    size_t inleft = 1;
    char* outp = reinterpret_cast<char*>(&cp);
    size_t outleft = 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == size_t(-1) || outleft != 0) cp = 0xFFFD;
    // Windows reads code page 1252's five unassigned bytes (0x81, 0x8D,
    // 0x8F, 0x90, 0x9D) as the C1 controls of the same value, so such text
    // written by Windows comes back byte for byte; iconv leaves them out.
    if (cp == 0xFFFD && code_page == 1252 && b < 0xA0) cp = uint32_t(b);
    (*table)[b - 0x80] = uint16_t(cp > 0xFFFF ? 0xFFFD : cp);
  }
  iconv_close(cd);
  const ByteTable* p = table.get();
  tables.emplace(code_page, std::move(table));
  return p;
}

}  // namespace

void AppendCodePageText(const uint8_t* data, size_t length, uint16_t code_page, std::string& out) {
  if (code_page == 0) code_page = 1252;
  const ByteTable* table = nullptr;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = data[i];
    if (b < 0x80) {
      out.push_back(char(b));
      continue;
    }
    if (!table) table = TableFor(code_page);
    AppendUtf8((*table)[b - 0x80], out);
  }
}

}  // namespace accessdb
