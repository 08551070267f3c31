// Office crypto of password-protected .accdb files: the RC4 CryptoAPI and
// the AES "agile" schemes. The encryption info block sits in the header
// page; each page above 0 is encrypted with a key derived from the
// password and the page number.
//
// Layer: format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"

namespace accessdb {

// True when a decoded ACE header says that the pages are encrypted.
bool IsOfficeEncrypted(const std::vector<uint8_t>& page0);

// Builds the page codec for an encrypted .accdb. Throws "Not a valid
// password." when the password does not match the stored verifier.
std::unique_ptr<PageCodec> MakeOfficeCodec(const std::vector<uint8_t>& page0, const FormatInfo& format,
                                           const std::string& password, const std::string& path);

}  // namespace accessdb
