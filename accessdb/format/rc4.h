// RC4 keystream, used by Jet's page encoding and by the "Office" RC4
// CryptoAPI scheme of password-protected .accdb files.
//
// Layer: format. Self-contained so that the write half can encode pages with
// the same code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace accessdb {

class Rc4 {
 public:
  Rc4(const uint8_t* key, size_t key_length);
  // XORs the next `length` keystream bytes into `data`.
  void apply(uint8_t* data, size_t length);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

}  // namespace accessdb
