// Reading a CSV file in the export format record by record, for `import`.
//
// Layer: tool. The file is read through a buffer that holds a whole record
// (1 MB, larger only for a record larger than that), so memory stays flat
// however long the file is. A record's fields are views into the buffer:
// nothing is copied, a quoted field is unquoted in place. The format:
// RFC 4180 quoting (a quoted field may hold commas, doubled quotes and line
// breaks), records ending in LF, CR LF or a lone CR; text after a closing
// quote belongs to the same field; a quote left open runs to the end of the
// file.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace accessdb::tool {

struct CsvField {
  std::string_view text;  // valid until the reader's next call
  bool quoted = false;    // an empty quoted field is "", an empty unquoted one NULL
};

class CsvReader {
 public:
  // Reads `file` (not owned; stays open for the reader's life).
  explicit CsvReader(std::FILE* file, size_t buffer_bytes = 1 << 20);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next record into fields[0 .. *count). False at the end of the
  // input. `fields` only grows.
  bool next(std::vector<CsvField>& fields, size_t* count);

  // True when reading the file failed (as opposed to reaching its end).
  bool failed() const { return failed_; }

 private:
  struct Span {
    size_t start = 0, end = 0;  // the field's bytes in the buffer, quotes included
    bool quoted = false;
  };
  // Keeps the unread bytes, moved to the front, and reads more after them
  // (growing the buffer when a record fills it); false at the end of input.
  bool refill();
  // Finds the record at pos_: its fields into spans_, its length (line end
  // included) into *length. False when the buffer ends before the record
  // does and more input may follow (`at_end`: none will).
  bool scan(bool at_end, size_t* length);
  // The text of a quoted field, unquoted in place (it only gets shorter).
  std::string_view unquote(const Span& s);

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  std::vector<Span> spans_;
};

}  // namespace accessdb::tool
