// Jet4 RC4 page encoding (see jet_page_codec.h).
#include "accessdb/format/jet_page_codec.h"

#include <cstring>

namespace accessdb {

JetPageCodec::JetPageCodec(uint32_t database_key)
    : streams_([database_key](uint32_t page_number) {
        const uint32_t k = database_key ^ page_number;
        std::vector<uint8_t> key(4);
        std::memcpy(key.data(), &k, 4);  // little-endian, as stored
        return key;
      }) {}

}  // namespace accessdb
