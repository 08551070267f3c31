// Jet4's page encoding: every page after the header is RC4-encrypted with a
// 4-byte key made of the database key (header 0x3E) XOR the page number.
//
// Layer: format. Installed on the Pager by OpenFormat(); the write half
// encodes with the same codec.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/file/pager.h"
#include "accessdb/format/rc4.h"

namespace accessdb {

class JetPageCodec final : public PageCodec {
 public:
  explicit JetPageCodec(uint32_t database_key);
  void decode(uint32_t page_number, uint8_t* page, size_t size) override {
    streams_.apply(page_number, page, size, /*keep=*/false);
  }
  void encode(uint32_t page_number, uint8_t* page, size_t size) override {
    streams_.apply(page_number, page, size, /*keep=*/true);
  }

 private:
  PageKeystreams streams_;
};

}  // namespace accessdb
