// Parses the compiled sort-order tables into one CharCode per code unit.
// A line is a kind letter followed by comma-separated hex byte strings; an
// odd number of hex digits means a leading zero was dropped ("S705" is the
// two bytes 07 05).
#include "accessdb/index/text_key_codes.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "accessdb/index/sort_order_data.h"

namespace accessdb {
namespace {

constexpr char16_t kFirstExtended = 0x0100;
constexpr char16_t kSurrogateFirst = 0xD800;
constexpr char16_t kSurrogateLast = 0xDFFF;
// Access 97 maps a handful of characters above U+00FF (the Windows-1252
// extras such as U+20AC) back onto single-byte codes.
constexpr char16_t kFirst97Mapped = 338;
constexpr char16_t kLast97Mapped = 8482;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::logic_error("sort-order table: bad hex digit");
}

// Decodes one hex field into `out` (at most `capacity` bytes); returns the length.
uint8_t HexBytes(std::string_view field, uint8_t* out, size_t capacity) {
  size_t digits = field.size();
  size_t count = (digits + 1) / 2;
  if (count > capacity) throw std::logic_error("sort-order table: code too long");
  size_t pos = 0;
  for (size_t i = 0; i < count; ++i) {
    int hi = 0;
    if (i == 0 && digits % 2 == 1) {
      hi = 0;
    } else {
      hi = HexDigit(field[pos++]);
    }
    int lo = HexDigit(field[pos++]);
    out[i] = uint8_t(hi << 4 | lo);
  }
  return uint8_t(count);
}

CharCode ParseLine(std::string_view line) {
  CharCode code;
  if (line.empty()) throw std::logic_error("sort-order table: empty line");
  char kind = line[0];
  std::string_view rest = line.substr(1);
  std::string_view fields[3];
  size_t nfields = 0;
  while (true) {
    size_t comma = rest.find(',');
    if (nfields == 3) throw std::logic_error("sort-order table: too many fields");
    fields[nfields++] = rest.substr(0, comma);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  switch (kind) {
    case 'X':
      code.kind = CharCodeKind::Ignored;
      break;
    case 'S':
    case 'G':
      code.kind = kind == 'S' ? CharCodeKind::Simple : CharCodeKind::Significant;
      code.inline_len = HexBytes(fields[0], code.inline_bytes, sizeof code.inline_bytes);
      break;
    case 'I':
      code.kind = CharCodeKind::International;
      code.inline_len = HexBytes(fields[0], code.inline_bytes, sizeof code.inline_bytes);
      code.extra_len = HexBytes(fields[1], code.extra_bytes, sizeof code.extra_bytes);
      break;
    case 'U':
      code.kind = CharCodeKind::Unprintable;
      code.extra_len = HexBytes(fields[0], code.extra_bytes, sizeof code.extra_bytes);
      break;
    case 'P':
      code.kind = CharCodeKind::UnprintableExt;
      code.extra_len = HexBytes(fields[0], code.extra_bytes, sizeof code.extra_bytes);
      if (code.extra_len != 1) throw std::logic_error("sort-order table: bad modifier");
      break;
    case 'Z':
      code.kind = CharCodeKind::InternationalExt;
      if (nfields != 3) throw std::logic_error("sort-order table: bad Z line");
      code.inline_len = HexBytes(fields[0], code.inline_bytes, sizeof code.inline_bytes);
      if (!fields[1].empty())
        code.extra_len = HexBytes(fields[1], code.extra_bytes, sizeof code.extra_bytes);
      code.crazy_flag = fields[2] == "1" ? 2 : 3;
      break;
    default:
      throw std::logic_error("sort-order table: unknown kind");
  }
  return code;
}

// Fills codes[first..] from the lines of `text`, skipping surrogates.
void LoadLines(const char* text, char32_t first, char32_t last, std::vector<CharCode>& codes) {
  std::string_view all(text);
  size_t pos = 0;
  for (char32_t c = first; c <= last; ++c) {
    if (c >= kSurrogateFirst && c <= kSurrogateLast) continue;  // not in the tables
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) throw std::logic_error("sort-order table: too short");
    codes[c] = ParseLine(all.substr(pos, end - pos));
    pos = end + 1;
  }
}

}  // namespace

CharCodeTable::CharCodeTable(TextSortOrder order) : order_(order) {
  using namespace sort_order_data;
  if (order == TextSortOrder::General97) {
    codes_.resize(0x100);
    LoadLines(index_codes_gen_97, 0, 0xFF, codes_);
    map97_.assign(kLast97Mapped - kFirst97Mapped + 1, 0);
    std::string_view all(index_mappings_ext_gen_97);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) continue;
      size_t comma = line.find(',');
      unsigned from = 0, to = 0;
      for (char ch : line.substr(0, comma)) from = from * 10 + unsigned(ch - '0');
      for (char ch : line.substr(comma + 1)) to = to * 10 + unsigned(ch - '0');
      if (from < kFirst97Mapped || from > kLast97Mapped || to > 0xFF)
        throw std::logic_error("sort-order table: bad mapping");
      map97_[from - kFirst97Mapped] = uint8_t(to);
    }
    return;
  }
  codes_.resize(0x10000);
  bool general = order == TextSortOrder::General;
  LoadLines(general ? index_codes_gen : index_codes_genleg, 0, 0xFF, codes_);
  LoadLines(general ? index_codes_ext_gen : index_codes_ext_genleg, kFirstExtended, 0xFFFF, codes_);
}

const CharCode& CharCodeTable::lookup(char16_t c) const {
  if (order_ != TextSortOrder::General97) return codes_[c];
  if (c <= 0xFF) return codes_[c];
  // Unmapped characters go to code 0, which Access 97 ignores.
  if (c < kFirst97Mapped || c > kLast97Mapped) return codes_[0];
  return codes_[map97_[c - kFirst97Mapped]];
}

const CharCodeTable& CharCodesFor(TextSortOrder order) {
  static std::once_flag once[3];
  static const CharCodeTable* tables[3] = {};
  int i = int(order);
  std::call_once(once[i], [&] { tables[i] = new CharCodeTable(order); });
  return *tables[i];
}

}  // namespace accessdb
