// Layer: rows, write side (see row_encoder.h).
#include "accessdb/write/row_encoder.h"

#include <algorithm>
#include <cstring>

#include "accessdb/error.h"
#include "accessdb/format/text_codec.h"
#include "accessdb/record/row_layout.h"
#include "accessdb/write/code_page_text.h"
#include "accessdb/write/layout.h"
#include "accessdb/write/long_value_writer.h"

namespace accessdb::write {
namespace {

void EncodeFixed(const ColumnDef& c, const Value& v, uint8_t* at) {
  switch (c.type) {
    case ColumnType::Byte: at[0] = uint8_t(v.integer); break;
    case ColumnType::Integer: Put16(at, uint16_t(int16_t(v.integer))); break;
    case ColumnType::Long:
    case ColumnType::Complex: Put32(at, uint32_t(int32_t(v.integer))); break;
    case ColumnType::BigInt: Put64(at, uint64_t(v.integer)); break;
    case ColumnType::Currency: Put64(at, uint64_t(int64_t(v.unscaled))); break;
    case ColumnType::Single: {
      float f = float(v.real);
      std::memcpy(at, &f, 4);
      break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: std::memcpy(at, &v.real, 8); break;
    case ColumnType::Guid: {
      // The first three groups are little-endian integers.
      const auto& g = v.guid;
      uint8_t b[16] = {g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6],
                       g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]};
      std::memcpy(at, b, 16);
      break;
    }
    case ColumnType::Numeric: {
      // Sign byte, then the unsigned 128-bit value as four 32-bit
      // little-endian words, most significant word first.
      __int128 u = v.unscaled < 0 ? -v.unscaled : v.unscaled;
      at[0] = v.unscaled < 0 ? 0x80 : 0x00;
      for (int w = 0; w < 4; ++w) Put32(at + 1 + 4 * w, uint32_t(uint64_t(u >> (32 * (3 - w)))));
      break;
    }
    default: break;
  }
}

}  // namespace

void EncodeUcs2(const std::string& utf8, std::vector<uint8_t>& out) {
  // One UTF-16 unit at most per UTF-8 byte: make room for all of them, write
  // in place (ASCII without decoding), then cut back.
  const size_t at = out.size();
  out.resize(at + 2 * utf8.size());
  uint8_t* d = out.data() + at;
  auto put = [&d](uint32_t u) {
    d[0] = uint8_t(u);
    d[1] = uint8_t(u >> 8);
    d += 2;
  };
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    if (i + 8 <= utf8.size()) {  // eight ASCII characters at once (the high bytes are zero already)
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) d[2 * k] = s[i + size_t(k)];
        d += 16;
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      put(s[i]);
      ++i;
      continue;
    }
    uint32_t cp = NextUtf8CodePoint(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  out.resize(size_t(d - out.data()));
}

void EncodeJet4Text(const std::string& utf8, bool compress, std::vector<uint8_t>& out) {
  if (compress && !utf8.empty()) {
    // One byte a character when every character is in 1 .. 0xFF.
    const size_t at = out.size();
    out.resize(at + 2 + utf8.size());
    uint8_t* d = out.data() + at;
    *d++ = 0xFF;
    *d++ = 0xFE;
    bool ok = true;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size() && ok; ++chars) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      const uint32_t cp = c < 0x80 ? (++i, c) : NextUtf8CodePoint(utf8, i);
      ok = cp >= 1 && cp <= 0xFF;
      *d++ = uint8_t(cp);
    }
    // Compression only pays from three characters on and is limited to 1024.
    if (ok && chars > 2 && chars <= 1024) {
      out.resize(size_t(d - out.data()));
      return;
    }
    out.resize(at);
  }
  EncodeUcs2(utf8, out);
}

RowEncoder::RowEncoder(const TableDef& table, const FormatInfo& format)
    : table_(table), format_(format), jet3_(format.isJet3()) {
  max_cols_ = std::max<uint16_t>(table.max_columns, uint16_t(table.columns.size()));
  mask_bytes_ = (max_cols_ + 7) / 8;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDef& c = table.columns[i];
    if (!c.isFixed()) {
      vars_.push_back(i);
      continue;
    }
    fixed_.push_back(i);
    if (c.type != ColumnType::Boolean) fixed_bytes_ = std::max(fixed_bytes_, size_t(c.fixed_offset) + size_t(FixedSize(c)));
  }
  std::sort(vars_.begin(), vars_.end(),
            [&](size_t a, size_t b) { return table.columns[a].var_index < table.columns[b].var_index; });
  var_slots_ = std::max<uint16_t>(table.var_column_count, uint16_t(vars_.size()));
  trailer_ = mask_bytes_ + (var_slots_ == 0 ? 0 : jet3_ ? 1 + var_slots_ + 1 : 4 + 2u * var_slots_);
  mask_.resize(mask_bytes_);
  offsets_.resize(var_slots_ + 1u);
}

void RowEncoder::encode(const std::vector<Value>& values, LongValueWriter& long_values, std::vector<uint8_t>& out) {
  const Layout L = Layout::of(format_);
  std::fill(mask_.begin(), mask_.end(), 0);
  auto setBit = [&](uint16_t n) { mask_[n / 8] |= uint8_t(1u << (n % 8)); };

  // Column count, then the fixed part: every fixed column keeps its room,
  // null or not.
  const size_t fixed_start = jet3_ ? 1 : 2;
  out.assign(fixed_start + fixed_bytes_, 0);
  if (jet3_) out[0] = uint8_t(max_cols_);
  else Put16(out.data(), max_cols_);
  for (size_t i : fixed_) {
    const ColumnDef& c = table_.columns[i];
    const Value& v = values[i];
    if (c.type == ColumnType::Boolean) {
      if (v.kind == ValueKind::Bool && v.boolean) setBit(c.number);
      continue;
    }
    if (v.isNull()) continue;
    setBit(c.number);
    EncodeFixed(c, v, out.data() + fixed_start + c.fixed_offset);
  }

  // Variable part, in var-index order.
  size_t next_slot = 0;
  for (size_t i : vars_) {
    const ColumnDef& c = table_.columns[i];
    const Value& v = values[i];
    while (next_slot <= c.var_index && next_slot < var_slots_) offsets_[next_slot++] = uint16_t(out.size());
    if (v.isNull()) continue;
    setBit(c.number);
    switch (c.type) {
      case ColumnType::Text:
        if (jet3_) EncodeCodePageValue(v.text, codePage(c), c.name, out);
        else EncodeJet4Text(v.text, c.isCompressedUnicode(), out);
        break;
      case ColumnType::Binary: out.insert(out.end(), v.bytes.begin(), v.bytes.end()); break;
      case ColumnType::Memo:
      case ColumnType::Ole: {
        text_.clear();
        if (c.type == ColumnType::Memo) {
          if (jet3_) EncodeCodePageValue(v.text, codePage(c), c.name, text_);
          else EncodeJet4Text(v.text, c.isCompressedUnicode(), text_);
        }
        const std::vector<uint8_t>& bytes = c.type == ColumnType::Memo ? text_ : v.bytes;
        size_t room = L.max_row_size > out.size() + trailer_ ? L.max_row_size - out.size() - trailer_ : 0;
        long_values.write(c, bytes, room, out);
        break;
      }
      default: {
        size_t size = FixedSize(c);
        size_t at = out.size();
        out.resize(at + size, 0);
        EncodeFixed(c, v, out.data() + at);
      }
    }
  }
  while (next_slot <= var_slots_) offsets_[next_slot++] = uint16_t(out.size());

  // A table without variable columns stores neither offsets nor counts, as
  // Access writes it: [count][fixed][null mask].
  if (var_slots_ > 0) {
    if (jet3_) {
      // Jet 3: one byte per offset, the end-of-data entry first, then the
      // column entries in reverse; then the jump table, one entry per
      // 256-byte block of the whole row (its own bytes included), each the
      // number of the first entry at or past that block's end, stored last
      // block first. A block no entry reaches gets the dummy 0xFF.
      const size_t base = out.size() + trailer_;
      size_t jumps = 0;
      while ((base + jumps - 1) / 256 > jumps) ++jumps;
      out.push_back(uint8_t(offsets_[var_slots_]));
      for (size_t s = var_slots_; s-- > 0;) out.push_back(uint8_t(offsets_[s]));
      for (size_t j = jumps; j >= 1; --j) {
        uint8_t first = 0xFF;
        for (size_t s = 0; s <= var_slots_; ++s)
          if (offsets_[s] >= j * 256) {
            first = uint8_t(s);
            break;
          }
        out.push_back(first);
      }
      out.push_back(uint8_t(var_slots_));
    } else {
      // The end of the variable data, the offsets in reverse, their count.
      const size_t at = out.size();
      out.resize(at + 2 * (size_t(var_slots_) + 2));
      uint8_t* p = out.data() + at;
      for (size_t s = var_slots_ + 1; s-- > 0; p += 2) Put16(p, offsets_[s]);
      Put16(p, var_slots_);
    }
  }
  out.insert(out.end(), mask_.begin(), mask_.end());
  if (out.size() > L.max_row_size) throw AccessError("Record is too large.", -1026);
}

void EncodeRow(const TableDef& table, const FormatInfo& format, const std::vector<Value>& values,
               LongValueWriter& long_values, std::vector<uint8_t>& out) {
  RowEncoder(table, format).encode(values, long_values, out);
}

}  // namespace accessdb::write
