// Little-endian field access on page buffers, bounds-checked where the
// bounds come from the file itself.
//
// Layer: format (shared helpers for every layer that reads page bytes). A
// damaged file must never make the engine read outside a page: callers that
// take an offset or a length from the file pass the buffer's size and get an
// AccessError instead of an out-of-bounds read.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "accessdb/error.h"

namespace accessdb {

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the engine only builds for little-endian hosts (x86-64, arm64)
}
inline uint64_t Le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline double LeDouble(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
inline float LeFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// The error every structural inconsistency ends in: Access reports a damaged
// file with this text too.
[[noreturn]] inline void ThrowCorrupt(const std::string& path, const char* what) {
  (void)what;  // kept for debugging builds; Access's message has no detail
  throw AccessError("Unrecognized database format '" + path + "'.", -1610);
}

// A bounds-checked view of a byte range (a page, a row, a long value).
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
};

}  // namespace accessdb
