// The database header (page 0): version, page size, code page, collation,
// the page-encoding key and the database password.
//
// Layer: format. Reads page 0 through the Pager's raw reads (the page size
// is not known before the header is read), removes the header's RC4
// obfuscation, and installs the page codec the file needs.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"

namespace accessdb {

class Pager;

// Offsets inside page 0 (after the obfuscation is removed).
namespace header {
inline constexpr size_t kVersionOffset = 0x14;
inline constexpr size_t kMaskedOffset = 0x18;      // start of the obfuscated block
inline constexpr size_t kMaskedLengthJet3 = 126;
inline constexpr size_t kMaskedLengthJet4 = 128;
inline constexpr size_t kSortOrderJet3 = 0x3A;     // 2 bytes
inline constexpr size_t kCodePage = 0x3C;          // 2 bytes
inline constexpr size_t kDatabaseKey = 0x3E;       // 4 bytes
inline constexpr size_t kPassword = 0x42;          // 20 bytes (Jet3) / 40 bytes (Jet4+)
inline constexpr size_t kSortOrderJet4 = 0x6E;     // 4 bytes
inline constexpr size_t kCreationDate = 0x72;      // 8 bytes, Jet4+
}  // namespace header

// The obfuscation of the header block: the RC4 keystream of the fixed key
// 0x6B39DAC7, XORed over kMasked bytes from kMaskedOffset.
const std::vector<uint8_t>& HeaderMask();

// Decodes a raw page 0 in place (removes the obfuscation) and reads the
// format. Throws "Unrecognized database format '<path>'." for anything that
// is not a Jet/ACE header.
FormatInfo ParseHeader(std::vector<uint8_t>& page0, const std::string& path);

// True for the code pages an Access 97 file's text can be read in: the
// single-byte Windows and DOS code pages, and 0 (the default, 1252). Text
// in any other (a double-byte page, a number no code page has) would come
// out wrong, so the file or table is refused with
// ThrowUnreadableCodePage instead of being read as 1252.
bool IsReadableCodePage(uint16_t code_page);
[[noreturn]] void ThrowUnreadableCodePage(const std::string& path, uint16_t code_page);

// The database password stored in a decoded page 0 ("" when none). Jet4+
// passwords are UCS-2 under an extra mask taken from the creation date.
std::string StoredPassword(const std::vector<uint8_t>& page0, const FormatInfo& format);

// Reads the header, checks the password ("Not a valid password." when it is
// wrong) and configures the pager (page size, page codec).
FormatInfo OpenFormat(Pager& pager, const std::string& password);

}  // namespace accessdb
