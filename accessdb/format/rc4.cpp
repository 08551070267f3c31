// RC4 (see rc4.h).
#include "accessdb/format/rc4.h"

#include <cstring>
#include <utility>

namespace accessdb {

Rc4::Rc4(const uint8_t* key, size_t key_length) {
  for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = uint8_t(j + s_[k] + key[k % key_length]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::apply(uint8_t* data, size_t length) {
  // The state is worked on in locals: `data` is a byte pointer and could
  // alias the members as far as the compiler knows, which would reload them
  // for every byte (page encoding is most of the cost of writing an
  // encrypted file).
  uint8_t s[256];
  std::memcpy(s, s_, sizeof s);
  uint8_t i = i_, j = j_;
  for (size_t n = 0; n < length; ++n) {
    i = uint8_t(i + 1);
    const uint8_t si = s[i];
    j = uint8_t(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    data[n] ^= s[uint8_t(si + sj)];
  }
  std::memcpy(s_, s, sizeof s);
  i_ = i;
  j_ = j;
}

void PageKeystreams::apply(uint32_t page, uint8_t* data, size_t length, bool keep) {
  auto it = streams_.find(page);
  if (it == streams_.end() || it->second.size() < length) {
    if (!keep) {
      const std::vector<uint8_t> key = key_for_(page);
      Rc4(key.data(), key.size()).apply(data, length);
      return;
    }
    // Dropping everything when full is cheap, and the pages written again
    // and again come back within a statement or two.
    if (it == streams_.end() && streams_.size() >= kept_) streams_.clear();
    std::vector<uint8_t>& stream = streams_[page];
    stream.assign(length, 0);
    const std::vector<uint8_t> key = key_for_(page);
    Rc4(key.data(), key.size()).apply(stream.data(), length);
    it = streams_.find(page);
  }
  const uint8_t* ks = it->second.data();
  size_t n = 0;
  for (; n + 8 <= length; n += 8) {  // word by word: the compiler cannot rule out that the two overlap
    uint64_t a, b;
    std::memcpy(&a, data + n, 8);
    std::memcpy(&b, ks + n, 8);
    a ^= b;
    std::memcpy(data + n, &a, 8);
  }
  for (; n < length; ++n) data[n] ^= ks[n];
}

}  // namespace accessdb
