// RC4 keystream, used by Jet's page encoding and by the "Office" RC4
// CryptoAPI scheme of password-protected .accdb files.
//
// Layer: format. Self-contained so that the write half can encode pages with
// the same code.
#pragma once

#include "accessdb/internal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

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

// The page schemes key RC4 afresh for every page, so a page's keystream
// depends only on its number. Writing re-encodes the same few pages (table
// definition, usage map, last data page) statement after statement; keeping
// their keystreams turns each re-encoding into a plain XOR.
class PageKeystreams {
 public:
  using KeyFor = std::function<std::vector<uint8_t>(uint32_t page)>;
  explicit PageKeystreams(KeyFor key_for, size_t kept_pages = 64)
      : key_for_(std::move(key_for)), kept_(kept_pages) {}
  // XORs page `page`'s keystream into `data` (encodes and decodes alike).
  // `keep`: remember the keystream (pages being written); a page only read
  // uses a kept keystream but does not add its own.
  void apply(uint32_t page, uint8_t* data, size_t length, bool keep);

 private:
  KeyFor key_for_;
  size_t kept_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> streams_;
};

}  // namespace accessdb
