// Database header (see header.h).
#include "accessdb/format/header.h"

#include <cmath>
#include <fstream>

#include "accessdb/file/pager.h"
#include "accessdb/format/bytes.h"
#include "accessdb/format/jet_page_codec.h"
#include "accessdb/format/office_crypto.h"
#include "accessdb/format/rc4.h"
#include "accessdb/format/text_codec.h"

namespace accessdb {

const std::vector<uint8_t>& HeaderMask() {
  static const std::vector<uint8_t> mask = [] {
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::vector<uint8_t> m(header::kMaskedLengthJet4, 0);
    Rc4 rc4(key, 4);
    rc4.apply(m.data(), m.size());
    return m;
  }();
  return mask;
}

namespace {

bool VersionFromByte(uint8_t b, JetVersion* v) {
  switch (b) {
    case 0: *v = JetVersion::Jet3; return true;
    case 1: *v = JetVersion::Jet4; return true;
    case 2: *v = JetVersion::Ace12; return true;
    case 3: *v = JetVersion::Ace14; return true;
    case 5: *v = JetVersion::Ace16; return true;
    case 6: *v = JetVersion::Ace17; return true;
    default: return false;
  }
}

}  // namespace

bool IsReadableCodePage(uint16_t code_page) {
  switch (code_page) {
    case 0:
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861:
    case 862: case 863: case 864: case 865: case 866: case 869: case 874:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
      return true;
    default:
      return false;
  }
}

void ThrowUnreadableCodePage(const std::string& path, uint16_t code_page) {
  throw AccessError("Unrecognized database format '" + path + "'. Its text is in code page " +
                        std::to_string(code_page) + ", which this engine cannot read.",
                    -1610);
}

bool ProbeJetVersion(const std::string& path, JetVersion* version) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[header::kVersionOffset + 1] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  const std::string engine(reinterpret_cast<const char*>(head) + 4, 15);
  if (head[0] != 0x00 || head[1] != 0x01 || (engine != "Standard Jet DB" && engine != "Standard ACE DB")) return false;
  return VersionFromByte(head[header::kVersionOffset], version);
}

FormatInfo ParseHeader(std::vector<uint8_t>& page0, const std::string& path) {
  // A Jet header starts with 00 01 00 00 and names its engine at offset 4
  // ("Standard Jet DB" or "Standard ACE DB").
  if (page0.size() < 2048 || page0[0] != 0x00 || page0[1] != 0x01)
    ThrowCorrupt(path, "header signature");
  const std::string engine(reinterpret_cast<const char*>(page0.data()) + 4, 15);
  if (engine != "Standard Jet DB" && engine != "Standard ACE DB") ThrowCorrupt(path, "engine name");
  FormatInfo f;
  if (!VersionFromByte(page0[header::kVersionOffset], &f.version)) ThrowCorrupt(path, "version");
  f.page_size = f.isJet3() ? 2048 : 4096;
  if (page0.size() < f.page_size) ThrowCorrupt(path, "short header");
  const size_t masked = f.isJet3() ? header::kMaskedLengthJet3 : header::kMaskedLengthJet4;
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < masked; ++i) page0[header::kMaskedOffset + i] ^= mask[i];
  f.code_page = Le16(&page0[header::kCodePage]);
  if (f.isJet3() && !IsReadableCodePage(f.code_page)) ThrowUnreadableCodePage(path, f.code_page);
  f.database_key = Le32(&page0[header::kDatabaseKey]);
  if (f.isJet3()) {
    f.sort_order = Le16(&page0[header::kSortOrderJet3]);
  } else {
    f.sort_order = Le32(&page0[header::kSortOrderJet4]);
    f.creation_date = LeDouble(&page0[header::kCreationDate]);
  }
  f.office_encrypted = f.isAce() && IsOfficeEncrypted(page0);
  return f;
}

std::string StoredPassword(const std::vector<uint8_t>& page0, const FormatInfo& f) {
  const size_t size = f.isJet3() ? 20 : 40;
  std::vector<uint8_t> pwd(page0.begin() + header::kPassword, page0.begin() + header::kPassword + size);
  if (!f.isJet3()) {
    // The extra mask is the creation date truncated to an int32, little-endian.
    double d = f.creation_date;
    int32_t days = (std::isfinite(d) && std::fabs(d) < 2e9) ? int32_t(d) : 0;
    uint8_t m[4];
    std::memcpy(m, &days, 4);
    for (size_t i = 0; i < size; ++i) pwd[i] ^= m[i % 4];
  }
  std::string out;
  if (f.isJet3()) {
    size_t n = 0;
    while (n < size && pwd[n] != 0) ++n;
    out = DecodeCodePageText(pwd.data(), n, f.code_page);
  } else {
    size_t n = 0;
    while (n + 1 < size && (pwd[n] | pwd[n + 1]) != 0) n += 2;
    out = DecodeUcs2Text(pwd.data(), n);
  }
  return out;
}

FormatInfo OpenFormat(Pager& pager, const std::string& password) {
  const std::string& path = pager.path();
  if (pager.fileSize() < 2048) ThrowCorrupt(path, "file too small");
  std::vector<uint8_t> page0(std::min<uint64_t>(pager.fileSize(), 4096));
  pager.readRaw(0, page0.data(), page0.size());
  FormatInfo f = ParseHeader(page0, path);
  pager.setPageSize(f.page_size);
  if (pager.pageCount() < 3) ThrowCorrupt(path, "too few pages");
  if (f.office_encrypted) {
    // Password-protected .accdb: the pages are encrypted and the password
    // is the key; a wrong one fails the verifier.
    pager.setCodec(MakeOfficeCodec(page0, f, password, path));
    return f;
  }
  const std::string stored = StoredPassword(page0, f);
  if (!stored.empty() && stored != password) throw AccessError("Not a valid password.", -1905);
  if (f.database_key != 0 && !f.isAce()) pager.setCodec(std::make_unique<JetPageCodec>(f.database_key));
  return f;
}

}  // namespace accessdb
