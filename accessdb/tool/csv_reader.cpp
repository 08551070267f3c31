// CSV records through a fixed buffer (see csv_reader.h).
#include "accessdb/tool/csv_reader.h"

#include <cstring>

namespace accessdb::tool {

CsvReader::CsvReader(std::FILE* file, size_t buffer_bytes) : file_(file), buffer_(buffer_bytes ? buffer_bytes : 1) {}

bool CsvReader::fill() {
  pos_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) failed_ = true;
  return end_ > 0;
}

bool CsvReader::next(std::vector<CsvField>& fields, size_t* count) {
  *count = 0;
  if (!more()) return false;
  for (;;) {
    if (*count == fields.size()) fields.emplace_back();
    CsvField& f = fields[(*count)++];
    f.text.clear();
    f.quoted = false;
    if (more() && buffer_[pos_] == '"') {
      f.quoted = true;
      ++pos_;
      // Up to the closing quote; a doubled quote stands for one.
      for (;;) {
        if (!more()) break;
        const char* from = buffer_.data() + pos_;
        const void* q = std::memchr(from, '"', end_ - pos_);
        if (!q) {
          f.text.append(from, end_ - pos_);
          pos_ = end_;
          continue;
        }
        const size_t n = size_t(static_cast<const char*>(q) - from);
        f.text.append(from, n);
        pos_ += n + 1;
        if (more() && buffer_[pos_] == '"') {
          f.text.push_back('"');
          ++pos_;
          continue;
        }
        break;
      }
    }
    // Unquoted text (or what follows a closing quote) up to a separator.
    for (;;) {
      if (!more()) return true;
      const char* from = buffer_.data() + pos_;
      size_t n = 0;
      const size_t avail = end_ - pos_;
      while (n < avail && from[n] != ',' && from[n] != '\n' && from[n] != '\r') ++n;
      f.text.append(from, n);
      pos_ += n;
      if (pos_ < end_) break;
    }
    const char sep = buffer_[pos_++];
    if (sep == ',') continue;
    if (sep == '\r' && more() && buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

}  // namespace accessdb::tool
