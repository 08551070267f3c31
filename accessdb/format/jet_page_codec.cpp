// Jet4 RC4 page encoding (see jet_page_codec.h).
#include "accessdb/format/jet_page_codec.h"

#include <cstring>

#include "accessdb/format/rc4.h"

namespace accessdb {

void JetPageCodec::decode(uint32_t page_number, uint8_t* page, size_t size) {
  const uint32_t k = key_ ^ page_number;
  uint8_t key[4];
  std::memcpy(key, &k, 4);  // little-endian, as stored
  Rc4 rc4(key, 4);
  rc4.apply(page, size);
}

}  // namespace accessdb
