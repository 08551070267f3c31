// What the header page says about a file: its version, page size, code
// page, collation and encryption. Every layer below the SQL one reads pages
// with it; outside the engine only the version is visible
// (Database::version()).
//
// Layer: format.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/database.h"

namespace accessdb {


struct FormatInfo {
  JetVersion version = JetVersion::Jet4;
  uint32_t page_size = 4096;   // 2048 for Jet3
  uint16_t code_page = 1252;   // header 0x3C: the code page of Jet3 text
  uint32_t sort_order = 0x409; // header 0x3A (Jet3) / 0x6E (Jet4+): default collation
  uint32_t database_key = 0;   // header 0x3E: non-zero when Jet pages are RC4-encoded
  double creation_date = 0;    // header 0x72 (Jet4+): OLE date, also the password mask
  bool office_encrypted = false;  // .accdb encrypted with a database password

  bool isJet3() const { return version == JetVersion::Jet3; }
  bool isAce() const { return version >= JetVersion::Ace12; }
  // Size in bytes of the row-layout counters (column count, var offsets).
  int offsetSize() const { return isJet3() ? 1 : 2; }
};

}  // namespace accessdb
