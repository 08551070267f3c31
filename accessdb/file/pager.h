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
//
// The rollback journal is the file "<database>-journal" beside the database
// (journal.h describes its layout). A ReadWrite pager holds the writer lock
// of the database for as long as it is open and refuses a file that
// Microsoft Access (a live .ldb/.laccdb lock) or another writer holds. A
// ReadOnly pager never sees half of another writer's statement: it waits
// while pages are being written, sees a statement in progress as the state
// before it (through its journal), and when a statement has been committed
// since it began reading it goes on only if nothing it read has changed,
// and otherwise says the file is locked (file_lock.h has the lock bytes).
// Files are reached through the FileSystem of file_system.h, which tests
// may replace.
#pragma once

#include "accessdb/internal.h"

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

// How hard commit() works to survive a power cut (a killed process is always
// survived: the journal reaches the operating system before any page does).
//   Normal — the default: no fsync per statement; the file is synced when
//            the pager closes. Statements stay atomic against crashes and
//            kill -9 (tens of thousands of single-row statements a second).
//   Full   — fsync the journal before the first page is overwritten and the
//            database before the journal is retired: also survives a power
//            cut, at the price of three fsyncs per statement.
enum class SyncMode { Full, Normal };

class Pager {
 public:
  // Opens the file. Throws AccessError "Could not find file '<path>'." when it
  // does not exist, "Cannot update. Database or object is read-only." when
  // ReadWrite meets a file or folder it may not write. ReadWrite also recovers an interrupted statement and
  // takes the write lock; a file held by another writer is refused with
  // "Could not use '<path>'; file already in use.". ReadOnly reads an
  // interrupted statement's file as it was before that statement.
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

  // Page n, decoded (inside a statement: as changed so far). Throws
  // AccessError for a page past the end of the file. The pointer stays valid
  // until the next call that changes pages, and at least for the next seven
  // page() calls.
  virtual const uint8_t* page(uint32_t n) = 0;

  // Writing (ReadWrite only). Every change happens inside begin()/commit().
  // pageForWrite(n) returns the page's plain bytes to change in place; the
  // pointer stays valid until commit()/rollback(), except that a statement
  // that has appended more than 64 MB spills to the file at an appendPage()
  // and then keeps only the pre-existing pages and the 16 newest appended
  // ones in memory: do not hold a pointer to an older appended page across
  // appendPage() calls.
  virtual void begin() = 0;
  virtual uint8_t* pageForWrite(uint32_t n) = 0;
  virtual uint32_t appendPage() = 0;  // a new zero-filled page at the end
  // Page n (an existing page nobody owns any more) handed out zero-filled;
  // its pointer lives like an appended page's.
  virtual void reusePage(uint32_t n) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool inStatement() const = 0;

  virtual const std::string& path() const = 0;

  virtual void setSyncMode(SyncMode mode) = 0;
  virtual bool writable() const = 0;
};

// Name of the rollback journal of a database file.
std::string JournalPath(const std::string& database_path);

// Tests make statements spill to the file early (default 64 MB).
void SetPagerSpillThresholdForTesting(size_t bytes);

}  // namespace accessdb
