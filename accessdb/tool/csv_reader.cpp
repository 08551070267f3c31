// CSV records through a reused buffer (see csv_reader.h).
#include "accessdb/tool/csv_reader.h"

#include <cstring>

namespace accessdb::tool {
namespace {

// The first of ',', LF or CR in [p, end); `end` when none. Eight bytes at a
// time (a byte equal to a separator becomes zero after the xor; the usual
// has-zero-byte test finds it), since most fields are short runs of digits.
size_t FindSeparator(const char* b, size_t p, size_t end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  while (p + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, b + p, 8);
    const uint64_t hit = zeroByte(w ^ (kOnes * ',')) | zeroByte(w ^ (kOnes * '\n')) | zeroByte(w ^ (kOnes * '\r'));
    if (hit) return p + size_t(__builtin_ctzll(hit) / 8);
    p += 8;
  }
  while (p < end && b[p] != ',' && b[p] != '\n' && b[p] != '\r') ++p;
  return p;
}

}  // namespace

CsvReader::CsvReader(std::FILE* file, size_t buffer_bytes) : file_(file), buffer_(buffer_bytes ? buffer_bytes : 1) {}

bool CsvReader::refill() {
  if (at_end_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // one record fills the buffer
  const size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (n == 0) {
    at_end_ = true;
    if (std::ferror(file_)) failed_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool CsvReader::scan(bool at_end, size_t* length) {
  const char* b = buffer_.data();
  size_t p = pos_;
  spans_.clear();
  for (;;) {
    Span s;
    s.start = p;
    if (p < end_ && b[p] == '"') {
      s.quoted = true;
      ++p;
      // Up to the closing quote; a doubled quote stands for one.
      for (;;) {
        const void* q = p < end_ ? std::memchr(b + p, '"', end_ - p) : nullptr;
        if (!q) {
          if (!at_end) return false;
          p = end_;  // a quote left open runs to the end
          break;
        }
        p = size_t(static_cast<const char*>(q) - b) + 1;
        if (p == end_ && !at_end) return false;  // a doubled quote or the closing one: not known yet
        if (p < end_ && b[p] == '"') {
          ++p;
          continue;
        }
        break;
      }
    }
    // Unquoted text (or what follows a closing quote) up to a separator.
    p = FindSeparator(b, p, end_);
    s.end = p;
    spans_.push_back(s);
    if (p == end_) {
      if (!at_end) return false;
      *length = p - pos_;
      return true;
    }
    const char sep = b[p++];
    if (sep == ',') continue;
    if (sep == '\r') {
      if (p == end_ && !at_end) return false;  // CR LF or a lone CR: not known yet
      if (p < end_ && b[p] == '\n') ++p;
    }
    *length = p - pos_;
    return true;
  }
}

std::string_view CsvReader::unquote(const Span& s) {
  char* b = buffer_.data();
  // Mostly a plain quoted text: its only other quote is its last byte.
  const void* q = std::memchr(b + s.start + 1, '"', s.end - s.start - 1);
  if (q == b + s.end - 1) return std::string_view(b + s.start + 1, s.end - s.start - 2);
  size_t r = s.start + 1, w = s.start;
  // The quoted part: a doubled quote stands for one, a single one closes it.
  while (r < s.end) {
    const char c = b[r++];
    if (c == '"') {
      if (r < s.end && b[r] == '"') {
        b[w++] = '"';
        ++r;
        continue;
      }
      break;
    }
    b[w++] = c;
  }
  // Text after the closing quote belongs to the field.
  while (r < s.end) b[w++] = b[r++];
  return std::string_view(b + s.start, w - s.start);
}

bool CsvReader::next(std::vector<CsvField>& fields, size_t* count) {
  *count = 0;
  if (pos_ == end_ && !refill()) return false;
  size_t length = 0;
  while (!scan(false, &length)) {
    if (!refill()) {
      scan(true, &length);
      break;
    }
  }
  if (fields.size() < spans_.size()) fields.resize(spans_.size());
  for (const Span& s : spans_) {
    CsvField& f = fields[(*count)++];
    f.quoted = s.quoted;
    f.text = s.quoted ? unquote(s) : std::string_view(buffer_.data() + s.start, s.end - s.start);
  }
  pos_ += length;
  return true;
}

}  // namespace accessdb::tool
