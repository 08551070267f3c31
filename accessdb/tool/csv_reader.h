// Reading a CSV file in the export format record by record, for `import`.
//
// Layer: tool. The file is read through a fixed buffer, so memory stays flat
// however large the file is; a record's fields reuse their strings from one
// record to the next. The format: RFC 4180 quoting (a quoted field may hold
// commas, doubled quotes and line breaks), records ending in LF, CR LF or a
// lone CR; text after a closing quote belongs to the same field.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace accessdb::tool {

struct CsvField {
  std::string text;
  bool quoted = false;  // an empty quoted field is "", an empty unquoted one NULL
};

class CsvReader {
 public:
  // Reads `file` (not owned; stays open for the reader's life).
  explicit CsvReader(std::FILE* file, size_t buffer_bytes = 1 << 20);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next record into fields[0 .. *count). False at the end of the
  // input. `fields` only grows, so its strings keep their capacity.
  bool next(std::vector<CsvField>& fields, size_t* count);

  // True when reading the file failed (as opposed to reaching its end).
  bool failed() const { return failed_; }

 private:
  // Makes at least one byte available; false at the end of the input.
  bool more() { return pos_ < end_ || fill(); }
  bool fill();

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace accessdb::tool
