// Column decoding (see column_decoder.h).
#include "accessdb/record/column_decoder.h"

#include <algorithm>
#include <cstring>

#include "accessdb/format/bytes.h"
#include "accessdb/format/text_codec.h"
#include "accessdb/record/long_value.h"

namespace accessdb {

__int128 DecodeNumericMagnitude(const uint8_t* p, bool* negative) {
  *negative = (p[0] & 0x80) != 0;
  unsigned __int128 v = 0;
  for (int w = 0; w < 4; ++w) v = (v << 32) | Le32(p + 1 + 4 * w);
  // A magnitude beyond 2^127 cannot come from a 28-digit Decimal; clamp it.
  if (v >> 127) v = (unsigned __int128)(((__int128)1 << 126));
  return (__int128)v;
}

namespace {

// Days from 0001-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int32_t* y, uint8_t* m, uint8_t* d) {
  // Days since 1970-01-01 algorithm (H. Hinnant), shifted from 0001-01-01.
  z -= 719162;  // 0001-01-01 .. 1970-01-01
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  *y = int32_t(yy + (mm <= 2));
  *m = uint8_t(mm);
  *d = uint8_t(dd);
}

}  // namespace

bool ParseExtendedDate(const uint8_t* p, size_t n, ExtendedDate* out) {
  uint64_t parts[3] = {0, 0, 0};
  int part = 0;
  bool any = false;
  for (size_t i = 0; i < n && p[i] != 0; ++i) {
    if (p[i] == ':') {
      if (++part > 2) return false;
      continue;
    }
    if (p[i] < '0' || p[i] > '9') return false;
    if (parts[part] > 100000000000000000ull) return false;
    parts[part] = parts[part] * 10 + (p[i] - '0');
    any = true;
  }
  if (!any || part < 1) return false;
  const uint64_t precision = part >= 2 ? parts[2] : 7;
  if (precision > 9 || parts[0] > 3652058) return false;
  uint64_t scale = 1;
  for (uint64_t i = 0; i < precision; ++i) scale *= 10;
  const uint64_t secs = parts[1] / scale;
  if (secs >= 86400) return false;
  const uint64_t frac = parts[1] % scale;
  CivilFromDays(int64_t(parts[0]), &out->year, &out->month, &out->day);
  out->hour = uint8_t(secs / 3600);
  out->minute = uint8_t(secs / 60 % 60);
  out->second = uint8_t(secs % 60);
  out->nanosecond = uint32_t(frac * (1000000000ull / scale));
  return true;
}

void UnwrapCalculated(const uint8_t** p, size_t* n) {
  if (*n < 20) return;
  const size_t len = Le32(*p + 16);
  *p += 20;
  *n = std::min(*n - 20, len);
}

void ColumnDecoder::decodeText(const ColumnDef& c, const uint8_t* data, size_t length, std::string& out) {
  if (format_.isJet3()) {
    AppendCodePageText(data, length, c.code_page ? c.code_page : format_.code_page, out);
  } else {
    AppendJet4Text(data, length, out);
  }
}

void ColumnDecoder::decodeBytes(const ColumnDef& c, const uint8_t* p, size_t n, Value& out) {
  switch (c.type) {
    case ColumnType::Byte:
      if (n < 1) break;
      out.setInt(p[0]);
      return;
    case ColumnType::Integer:
      if (n < 2) break;
      out.setInt(int16_t(Le16(p)));
      return;
    case ColumnType::Long:
    case ColumnType::Complex:
      if (n < 4) break;
      out.setInt(int32_t(Le32(p)));
      return;
    case ColumnType::BigInt:
      if (n < 8) break;
      out.setInt(int64_t(Le64(p)));
      return;
    case ColumnType::Currency:
      if (n < 8) break;
      out.setCurrency(int64_t(Le64(p)));
      return;
    case ColumnType::Single:
      if (n < 4) break;
      out.setSingle(LeFloat(p));
      return;
    case ColumnType::Double:
      if (n < 8) break;
      out.setDouble(LeDouble(p));
      return;
    case ColumnType::DateTime:
      if (n < 8) break;
      out.setDate(LeDouble(p));
      return;
    case ColumnType::Guid:
      if (n < 16) break;
      // Stored as a Windows GUID: the first three groups are little-endian.
      out.kind = ValueKind::Guid;
      for (int i = 0; i < 4; ++i) out.guid[i] = p[3 - i];
      out.guid[4] = p[5]; out.guid[5] = p[4];
      out.guid[6] = p[7]; out.guid[7] = p[6];
      for (int i = 8; i < 16; ++i) out.guid[i] = p[i];
      return;
    case ColumnType::Numeric: {
      if (n < 17) break;
      bool negative = false;
      __int128 v = DecodeNumericMagnitude(p, &negative);
      out.setDecimal(negative ? -v : v, c.precision, c.scale);
      return;
    }
    case ColumnType::ExtDateTime:
      if (ParseExtendedDate(p, n, &out.ext_date)) {
        out.kind = ValueKind::ExtDate;
      } else {
        out.setText().assign(reinterpret_cast<const char*>(p), n);
      }
      return;
    case ColumnType::Text:
      decodeText(c, p, n, out.setText());
      return;
    case ColumnType::Binary:
    case ColumnType::Unknown0D:
    case ColumnType::Unknown0E:
    case ColumnType::Unknown11:
    default: {
      // A type this engine does not know keeps its stored bytes: a reader
      // sees what is there rather than an empty value.
      auto& b = out.setBytes();
      b.assign(p, p + n);
      return;
    }
    case ColumnType::Memo: {
      scratch_.clear();
      ReadLongValue(pager_, format_, p, n, scratch_);
      decodeText(c, scratch_.data(), scratch_.size(), out.setText());
      return;
    }
    case ColumnType::Ole: {
      auto& b = out.setBytes();
      ReadLongValue(pager_, format_, p, n, b);
      return;
    }
    case ColumnType::Boolean:
      out.setBool(true);
      return;
  }
  out.setNull();
}

bool DecodeCalculatedDecimal(const uint8_t* p, size_t n, Value& out) {
  if (n < 4) return false;
  const int16_t total = int16_t(Le16(p));
  const uint8_t scale = p[2];
  const bool negative = p[3] != 0;
  size_t digits = (total > 0 ? size_t(total) : n - 2) - 2;
  digits = std::min<size_t>(digits / 4 * 4, 16);
  if (digits > n - 4 || scale > 28) return false;
  // Stored little-endian in 8-byte groups, most significant group first,
  // with a leading 4-byte group when the length is not a multiple of 8.
  uint8_t big[16];
  std::memcpy(big, p + 4, digits);
  size_t at = 0;
  if (digits % 8) {
    std::reverse(big, big + 4);
    at = 4;
  }
  for (; at < digits; at += 8) std::reverse(big + at, big + at + 8);
  unsigned __int128 v = 0;
  for (size_t i = 0; i < digits; ++i) v = (v << 8) | big[i];
  if (v >> 127) return false;
  out.setDecimal(negative ? -__int128(v) : __int128(v), 28, scale);
  return true;
}

void ColumnDecoder::decodeCalculated(const ColumnDef& c, const uint8_t* p, size_t n, Value& out) {
  switch (c.type) {
    case ColumnType::Memo:
      // The long value holds the wrapper, around the text.
      scratch_.clear();
      ReadLongValue(pager_, format_, p, n, scratch_);
      p = scratch_.data();
      n = scratch_.size();
      UnwrapCalculated(&p, &n);
      decodeText(c, p, n, out.setText());
      return;
    case ColumnType::Boolean:
      // Kept as a byte in the wrapper, not in the null mask.
      UnwrapCalculated(&p, &n);
      if (n < 1) break;
      out.setBool(p[0] != 0);
      return;
    case ColumnType::Numeric:
      UnwrapCalculated(&p, &n);
      if (DecodeCalculatedDecimal(p, n, out)) return;
      break;
    default:
      UnwrapCalculated(&p, &n);
      decodeBytes(c, p, n, out);
      return;
  }
  out.setNull();
}

void ColumnDecoder::decode(const RowLayout& row, const ColumnDef& c, Value& out) {
  const bool present = row.notNull(c.number);
  if (c.type == ColumnType::Boolean && !c.isCalculated()) {
    out.setBool(present);
    return;
  }
  if (!present) {
    out.setNull();
    return;
  }
  const uint8_t* p = nullptr;
  size_t n = 0;
  if (!row.locate(c, &p, &n)) {
    out.setNull();
    return;
  }
  if (c.isCalculated()) {
    decodeCalculated(c, p, n, out);
    return;
  }
  decodeBytes(c, p, n, out);
}

}  // namespace accessdb
