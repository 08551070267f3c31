// Layer 1, file and journal: the Pager owns the database file. Everything
// above reads and writes whole pages through it and never touches the file.
// It is the one place that makes a statement atomic: begin() starts a
// statement, pageForWrite()/appendPage() change pages (the old contents are
// journalled first), commit() makes the change durable, rollback() (or a
// crash, recovered at the next open) puts every page back.
//
// Pages above 0 may be encrypted; a PageCodec set by the format layer turns
// them into plain bytes on read and back on write. Page 0 (the header) is
// handed out as stored: its own obfuscation is the format layer's business.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace accessdb {

// Encrypts or decrypts one page in place.
class PageCodec {
 public:
  virtual ~PageCodec() = default;
  virtual void decode(uint32_t page_number, uint8_t* page, size_t size) = 0;
  virtual void encode(uint32_t page_number, uint8_t* page, size_t size) = 0;
};

enum class OpenMode { ReadOnly, ReadWrite };

class Pager {
 public:
  // Opens the file. Throws AccessError "Could not find file '<path>'." when it
  // does not exist. ReadWrite also recovers an interrupted statement and
  // takes the write lock.
  static std::unique_ptr<Pager> open(const std::string& path, OpenMode mode);
  virtual ~Pager() = default;

  // Raw bytes from the file (for the header before the page size is known).
  virtual void readRaw(uint64_t offset, void* buffer, size_t length) = 0;
  virtual uint64_t fileSize() const = 0;

  // Set once by the format layer after reading the header.
  virtual void setPageSize(uint32_t page_size) = 0;
  virtual uint32_t pageSize() const = 0;
  virtual void setCodec(std::unique_ptr<PageCodec> codec) = 0;
  virtual uint32_t pageCount() const = 0;

  // Page n, decoded. Throws AccessError for a page past the end of the file.
  // The pointer stays valid until the next call that changes pages.
  virtual const uint8_t* page(uint32_t n) = 0;

  // Writing (ReadWrite only). Every change happens inside begin()/commit().
  virtual void begin() = 0;
  virtual uint8_t* pageForWrite(uint32_t n) = 0;
  virtual uint32_t appendPage() = 0;  // a new zero-filled page at the end
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool inStatement() const = 0;

  virtual const std::string& path() const = 0;
};

}  // namespace accessdb
