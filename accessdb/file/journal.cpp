// Layer 1: the rollback journal's encoding, hot-journal detection and
// playback (see journal.h for the layout).
#include "accessdb/file/journal.h"

#include <cstring>

namespace accessdb::journal {
namespace {

constexpr uint8_t kMagic[8] = {'F', 'L', 'J', 'R', 'N', 'L', 0x02, 0x00};
constexpr size_t kFixedHeader = 48;  // up to the page list

void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }

// A fast 64-bit mixing hash folded to 32 bits; it guards against torn and
// stale records, not against an attacker.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

// Four interleaved CRC32C lanes when the processor has the instruction: a
// page hashes in well under a microsecond.
__attribute__((target("sse4.2"))) uint64_t CrcLanes(uint64_t seed, const uint8_t* bytes, size_t words) {
  uint64_t h[4] = {seed, seed ^ 0x9E3779B97F4A7C15ull, seed + 0x632BE59BD9B4E019ull, ~seed};
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    uint64_t v[4];
    std::memcpy(v, bytes + 8 * i, 32);
    for (int k = 0; k < 4; ++k) h[k] = __builtin_ia32_crc32di(h[k], v[k]);
  }
  for (; i < words; ++i) {
    uint64_t v;
    std::memcpy(&v, bytes + 8 * i, 8);
    h[0] = __builtin_ia32_crc32di(h[0], v);
  }
  return Mix(Mix(Mix(h[0], h[1]), h[2]), h[3]);
}

uint64_t MultiplyLanes(uint64_t seed, const uint8_t* bytes, size_t words) {
  uint64_t h[4] = {seed, seed ^ 0x9E3779B97F4A7C15ull, seed + 0x632BE59BD9B4E019ull, ~seed};
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    uint64_t v[4];
    std::memcpy(v, bytes + 8 * i, 32);
    for (int k = 0; k < 4; ++k) h[k] = (h[k] ^ v[k]) * 0xFF51AFD7ED558CCDull + (h[k] >> 29);
  }
  for (; i < words; ++i) {
    uint64_t v;
    std::memcpy(&v, bytes + 8 * i, 8);
    h[0] = (h[0] ^ v) * 0xFF51AFD7ED558CCDull + (h[0] >> 29);
  }
  return Mix(Mix(Mix(h[0], h[1]), h[2]), h[3]);
}

uint32_t HashBytes(uint64_t seed, const uint8_t* bytes, size_t size) {
  static const bool crc = __builtin_cpu_supports("sse4.2");
  const size_t words = size / 8;
  // CRC lanes keep only 32 bits of their seed: fold the whole seed in, and
  // again at the end, so that records of another statement never pass.
  const uint64_t folded = Mix(seed, seed >> 32);
  uint64_t r = crc ? CrcLanes(folded, bytes, words) : MultiplyLanes(folded, bytes, words);
  r = Mix(r, seed);
  for (size_t i = words * 8; i < size; ++i) r = Mix(r, bytes[i]);
  r = Mix(r, size);
  return uint32_t(r ^ (r >> 32));
}

}  // namespace

void EncodeHeader(const Header& header, std::vector<uint8_t>& out) {
  size_t at = out.size();
  out.resize(at + kFixedHeader + 8 * header.pages.size() + 4, 0);
  uint8_t* h = out.data() + at;
  std::memcpy(h, kMagic, 8);
  Put32(h + 8, header.page_size);
  Put32(h + 12, header.nonce);
  Put64(h + 16, header.original_size);
  Put32(h + 24, header.flags);
  Put64(h + 28, header.new_size);
  Put32(h + 36, 0);
  Put32(h + 40, uint32_t(header.pages.size()));
  Put32(h + 44, 0);
  for (size_t i = 0; i < header.pages.size(); ++i) {
    Put32(h + kFixedHeader + 8 * i, header.pages[i]);
    Put32(h + kFixedHeader + 8 * i + 4, i < header.page_hashes.size() ? header.page_hashes[i] : 0);
  }
  size_t body = kFixedHeader + 8 * header.pages.size();
  Put32(h + body, HashBytes(0x4A524E4Cu, h, body));
}

uint32_t PageHash(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size) {
  return HashBytes((uint64_t(page) << 32) ^ nonce ^ 0x5A5A5A5Aull, bytes, size);
}

uint32_t RecordChecksum(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size) {
  return HashBytes((uint64_t(nonce) << 32) | page, bytes, size);
}

void AppendRecord(uint32_t nonce, uint32_t page, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out) {
  size_t at = out.size();
  out.resize(at + kRecordHeaderSize + size);
  Put32(out.data() + at, page);
  Put32(out.data() + at + 4, RecordChecksum(nonce, page, bytes, size));
  std::memcpy(out.data() + at + kRecordHeaderSize, bytes, size);
}

JournalState Classify(const HotJournal& hot, File& db) {
  const Header& hd = hot.header;
  if (!(hd.flags & kPostImage)) return JournalState::Interrupted;
  const uint64_t size = db.size();
  if (size < hd.original_size || size > hd.new_size) return JournalState::Stale;
  std::vector<uint8_t> buf(hd.page_size);
  bool all_new = size == hd.new_size;
  for (size_t i = 0; i < hd.pages.size(); ++i) {
    const uint64_t offset = uint64_t(hd.pages[i]) * hd.page_size;
    const Record* old = nullptr;
    for (const Record& r : hot.records)
      if (r.page == hd.pages[i]) old = &r;
    if (offset + hd.page_size > size) {
      // An appended page not written yet: only possible when interrupted.
      if (old) return JournalState::Stale;
      all_new = false;
      continue;
    }
    db.read(offset, buf.data(), hd.page_size);
    if (PageHash(hd.nonce, hd.pages[i], buf.data(), hd.page_size) == hd.page_hashes[i]) continue;
    all_new = false;
    bool is_old = old ? std::memcmp(old->bytes.data(), buf.data(), hd.page_size) == 0
                      : offset >= hd.original_size;  // appended page: any bytes are the statement's
    if (!is_old) return JournalState::Stale;
  }
  return all_new ? JournalState::Completed : JournalState::Interrupted;
}

std::optional<HotJournal> ReadHot(File& journal) {
  const uint64_t size = journal.size();
  if (size < kFixedHeader + 4) return std::nullopt;
  uint8_t head[kFixedHeader];
  journal.read(0, head, kFixedHeader);
  if (std::memcmp(head, kMagic, 8) != 0) return std::nullopt;
  HotJournal hot;
  hot.header.page_size = Get32(head + 8);
  hot.header.nonce = Get32(head + 12);
  hot.header.original_size = Get64(head + 16);
  hot.header.flags = Get32(head + 24);
  hot.header.new_size = Get64(head + 28);
  const uint32_t count = Get32(head + 40);
  if (hot.header.page_size == 0 || hot.header.page_size > 65536) return std::nullopt;
  const uint64_t body = kFixedHeader + 8ull * count;
  if (body + 4 > size) return std::nullopt;
  std::vector<uint8_t> whole(body + 4);
  journal.read(0, whole.data(), whole.size());
  if (Get32(whole.data() + body) != HashBytes(0x4A524E4Cu, whole.data(), body)) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    hot.header.pages.push_back(Get32(whole.data() + kFixedHeader + 8 * i));
    hot.header.page_hashes.push_back(Get32(whole.data() + kFixedHeader + 8 * i + 4));
  }
  uint64_t at = body + 4;
  const size_t record_size = kRecordHeaderSize + hot.header.page_size;
  std::vector<uint8_t> buf(record_size);
  while (at + record_size <= size) {
    journal.read(at, buf.data(), record_size);
    uint32_t page = Get32(buf.data());
    uint32_t sum = Get32(buf.data() + 4);
    // A record that fails its checksum is a torn write of this statement or a
    // leftover of an older one; the pages after it were never overwritten.
    if (sum != RecordChecksum(hot.header.nonce, page, buf.data() + 8, hot.header.page_size)) break;
    hot.records.push_back({page, std::vector<uint8_t>(buf.begin() + 8, buf.end())});
    at += record_size;
  }
  return hot;
}

void PlayBack(const HotJournal& hot, File& db, bool sync) {
  const uint64_t page_size = hot.header.page_size;
  for (const Record& r : hot.records) {
    if (uint64_t(r.page) * page_size + page_size > hot.header.original_size) continue;
    db.write(uint64_t(r.page) * page_size, r.bytes.data(), r.bytes.size());
  }
  if (db.size() != hot.header.original_size) db.truncate(hot.header.original_size);
  if (sync) db.sync();
}

void Retire(File& journal, bool sync) {
  uint8_t zero[8] = {};
  journal.write(0, zero, sizeof zero);
  if (sync) journal.sync();
}

}  // namespace accessdb::journal
