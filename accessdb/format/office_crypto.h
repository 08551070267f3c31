// Office crypto of password-protected .accdb files: the RC4 CryptoAPI
// scheme (Access 2007), the ECMA-376 standard AES scheme (Access 2007 with
// an AES provider) and the AES "agile" scheme (Access 2010 and later).
//
// Layer: format. The header page keeps a non-zero encoding key at 0x3E and,
// at 0x299, a 16-bit length followed by the EncryptionInfo block (version,
// then the scheme's header and password verifier). Every page above 0 is
// encrypted on its own: its block key is the encoding key XOR the page
// number. A wrong password fails the verifier with "Not a valid password.".
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/file/pager.h"

namespace accessdb {

inline constexpr size_t kOfficeCryptInfoOffset = 0x299;

// True when a decoded ACE header says that the pages are encrypted.
bool IsOfficeEncrypted(const std::vector<uint8_t>& page0);

// Builds the page codec for an encrypted .accdb from its decoded header.
// Throws "Not a valid password." for a wrong password and the format error
// for an EncryptionInfo block it cannot read.
std::unique_ptr<PageCodec> MakeOfficeCodec(const std::vector<uint8_t>& page0, const FormatInfo& format,
                                           const std::string& password, const std::string& path);

// The same from the EncryptionInfo bytes and the encoding key.
std::unique_ptr<PageCodec> MakeOfficeCodecFromInfo(const uint8_t* info, size_t length, uint32_t encoding_key,
                                                   const std::string& password, const std::string& path);

// EncryptionInfo blocks for a password, as Access writes them, with salts,
// verifier and secret key from the system's random source: what protecting
// a file with a password uses.
std::vector<uint8_t> NewRc4CryptoApiInfo(const std::string& password, int key_bits = 128);
std::vector<uint8_t> NewAgileInfo(const std::string& password, int spin_count = 100000);

// The same with every random byte drawn from `seed`, for reproducible tests
// only: 32 bits of seed are all an attacker would have to guess to find the
// secret key, whatever the password.
std::vector<uint8_t> BuildRc4CryptoApiInfo(const std::string& password, uint32_t seed, int key_bits = 128);
std::vector<uint8_t> BuildAgileInfo(const std::string& password, uint32_t seed, int spin_count = 100000);

}  // namespace accessdb
