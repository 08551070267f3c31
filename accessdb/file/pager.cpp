// Layer 1, file and journal: the Pager (see pager.h). Reads go through a
// cache of decoded pages; a statement's changes live in memory until commit,
// when the original bytes of every page it overwrites go to the rollback
// journal first (once per page per statement), then the new pages go to the
// database, then the journal is retired. A statement too large to keep in
// memory is spilled to the file the same way before its end; rolling it back
// then plays the journal back. Reaches files only through file_system.h
// (and the journal through journal.h).
#include "accessdb/file/pager.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "accessdb/error.h"
#include "accessdb/file/file_system.h"
#include "accessdb/file/journal.h"

namespace accessdb {

std::string JournalPath(const std::string& database_path) { return database_path + "-journal"; }

namespace {
size_t g_spill_bytes = 64u << 20;  // a statement's in-memory changes before spilling
}
void SetPagerSpillThresholdForTesting(size_t bytes) { g_spill_bytes = bytes; }

namespace {

constexpr size_t kCacheLimit = 4096;           // clean pages kept decoded
constexpr size_t kRecentPins = 8;
constexpr size_t kKeptAppendedPages = 16;  // after a spill

[[noreturn]] void InUse(const std::string& path) {
  throw AccessError("Could not use '" + path + "'; file already in use.", -1032);
}

[[noreturn]] void ReadLocked(const std::string& path) {
  throw AccessError("Could not read '" + path + "'; currently locked by a program writing to it. Try again when "
                    "it has finished.", -3218);
}

// How long a reader waits for a statement being written, and a writer for
// readers in the middle of a read (a fraction of a millisecond each).
constexpr int kReaderWaitMs = 5000;
constexpr int kWriterWaitMs = 10000;
// Ranges a reader notes to check again after a writer's commit (64 MB of pages).
constexpr size_t kSeenLimit = 16384;

// Takes the commit byte, retrying for up to `wait_ms`.
bool AwaitCommitByte(File& file, LockKind kind, int wait_ms) {
  for (int waited = 0;; waited += 2) {
    if (file.lockRange(lock_byte::kCommit, 1, kind)) return true;
    if (waited >= wait_ms) return false;
    ::usleep(2000);
  }
}

// The generation byte a writer holds (-1: none).
int64_t Generation(File& file) { return file.findLock(lock_byte::kGeneration, lock_byte::kGenerations); }

uint32_t FreshNonce() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  uint32_t n;
  do n = gen(); while (n == 0);
  return n;
}

class FilePager final : public Pager {
 public:
  FilePager(std::string path, FileSystem& fs, std::unique_ptr<File> file, OpenMode mode)
      : path_(std::move(path)), fs_(fs), file_(std::move(file)), mode_(mode) {
    refreshSize();
  }

  ~FilePager() override {
    if (in_statement_) rollback();
    if (!broken_.empty()) return;  // the hot journal stays for the next open to play back
    try {
      // The last statement is committed; make it durable before its journal
      // goes away.
      if (mode_ == OpenMode::ReadWrite && wrote_since_sync_) file_->sync();
      if (journal_) {
        journal_.reset();
        if (!journal_hot_) fs_.remove(JournalPath(path_));
      }
    } catch (...) {
      // The journal stays; the next open finds the file complete and drops it.
    }
  }

  void readRaw(uint64_t offset, void* buffer, size_t length) override {
    requireSound();
    if (offset + length > size_) throw AccessError("Unrecognized database format '" + path_ + "'.", -1610);
    if (mode_ == OpenMode::ReadOnly) {
      readConsistent(offset, buffer, length);
    } else {
      file_->read(offset, buffer, length);
    }
  }
  uint64_t fileSize() const override { return size_; }
  void setPageSize(uint32_t page_size) override {
    page_size_ = page_size;
    cache_.clear();
    page_count_ = pageCountOfSize(size_);
  }
  uint32_t pageSize() const override { return page_size_; }
  void setCodec(std::unique_ptr<PageCodec> codec) override {
    codec_ = std::move(codec);
    cache_.clear();
  }
  uint32_t pageCount() const override { return page_count_; }

  const uint8_t* page(uint32_t n) override {
    if (in_statement_) {
      if (std::vector<uint8_t>* d = findDirty(n)) return d->data();
    }
    return cleanPage(n);
  }

  void begin() override {
    requireWritable();
    requireSound();
    if (in_statement_) throw AccessError("Statement already in progress.", 0);
    if (page_size_ == 0) throw AccessError("Unrecognized database format '" + path_ + "'.", -1610);
    in_statement_ = true;
    spilled_ = false;
    journal_started_ = false;
    journaled_.clear();
    statement_size_ = size_;
    statement_page_count_ = page_count_;
    nonce_ = FreshNonce();
  }

  uint8_t* pageForWrite(uint32_t n) override {
    requireStatement();
    return dirtyCopy(n).data();
  }

  uint32_t appendPage() override {
    requireStatement();
    if (dirty_bytes_ >= g_spill_bytes) spill();
    uint32_t n = page_count_++;
    dirty_[n].assign(page_size_, 0);
    fresh_order_.push_back(n);
    dirty_bytes_ += page_size_;
    return n;
  }

  void reusePage(uint32_t n) override {
    requireStatement();
    if (dirty_bytes_ >= g_spill_bytes) spill();
    std::vector<uint8_t>& buf = dirtyCopy(n);
    std::fill(buf.begin(), buf.end(), 0);
    reused_.insert(n);
    fresh_order_.push_back(n);
  }

  void commit() override {
    requireStatement();
    try {
      // Written in one go without a sync per statement, the journal carries
      // the post-image and needs no retiring; a statement that spilled, or
      // one that must survive a power cut (where a torn page could pass for
      // another program's change), retires its journal explicitly.
      const bool retire = journal_started_ || sync_ == SyncMode::Full;
      if (!dirty_.empty()) flush(/*final=*/!retire);
      forgetLastDirty();
      for (auto& [n, bytes] : dirty_) {
        if (cache_.size() >= kCacheLimit) evict();
        cache_[n] = std::move(bytes);
      }
      dirty_.clear();
      dirty_bytes_ = 0;
      if (journal_started_) {
        if (sync_ == SyncMode::Full) file_->sync();
        if (retire) journal::Retire(*journal_, sync_ == SyncMode::Full);
        journal_hot_ = false;
      }
    } catch (...) {
      rollback();
      throw;
    }
    endStatement();
  }

  // Never throws: when the file cannot be put back, the pager refuses all
  // further work (requireSound) and leaves the hot journal for the next
  // open, which plays it back.
  void rollback() override {
    if (!in_statement_) return;
    forgetLastDirty();
    dirty_.clear();
    dirty_bytes_ = 0;
    if (spilled_) {
      // Part of the statement already reached the file: put it back from the
      // journal exactly as a recovering open would.
      cache_.clear();
      try {
        takeCommitByte();
        // A failed retire may have zeroed part of the header: write it again.
        journal_->write(0, journal_header_.data(), journal_header_.size());
        auto hot = journal::ReadHot(*journal_);
        if (hot) {
          journal::PlayBack(*hot, *file_, sync_ == SyncMode::Full);
          journal::Retire(*journal_, sync_ == SyncMode::Full);
        }
        journal_hot_ = false;
        refreshSize();
      } catch (const std::exception& e) {
        broken_ = e.what();
      }
    }
    page_count_ = statement_page_count_;
    endStatement();
  }

  bool inStatement() const override { return in_statement_; }
  const std::string& path() const override { return path_; }
  void setSyncMode(SyncMode mode) override { sync_ = mode; }
  bool writable() const override { return mode_ == OpenMode::ReadWrite; }

  // Called by open(): a reader notes the file's generation when it opens
  // (under the commit byte).
  void setGeneration(int64_t generation) { generation_ = generation; }

  // Called by open(): a reader keeps the pre-statement bytes of a hot
  // journal that it may not play back itself.
  void setOverlay(const journal::HotJournal& hot) {
    overlay_.clear();
    overlay_page_size_ = hot.header.page_size;
    for (const auto& r : hot.records)
      if (uint64_t(r.page) * hot.header.page_size < hot.header.original_size)
        overlay_.emplace(r.page, r.bytes);
    size_ = std::min<uint64_t>(size_, hot.header.original_size);
    overlay_limit_ = hot.header.original_size;
  }

 private:
  uint32_t pageCountOfSize(uint64_t size) const { return page_size_ ? uint32_t(size / page_size_) : 0; }

  void refreshSize() {
    size_ = file_->size();
    if (overlay_limit_) size_ = std::min(size_, overlay_limit_);
    page_count_ = pageCountOfSize(size_);
  }

  void requireWritable() {
    if (mode_ != OpenMode::ReadWrite)
      throw AccessError("Cannot update. Database or object is read-only.", -1023);
  }

  // A reader never reads half a statement (the commit byte), and never
  // mixes bytes of two committed states: when a writer committed since the
  // last read, everything this reader has read so far is read again, and
  // only when all of it is unchanged does it go on (what it built from those
  // bytes holds for the new state too); otherwise the file is locked for it.
  void readConsistent(uint64_t offset, void* buffer, size_t length) {
    if (!AwaitCommitByte(*file_, LockKind::Shared, kReaderWaitMs)) ReadLocked(path_);
    bool consistent = true;
    try {
      const int64_t generation = Generation(*file_);
      if (generation != generation_) {
        consistent = !seen_overflow_ && unchangedSinceRead();
        if (consistent) generation_ = generation;
      }
      if (consistent && offset + length > size_) consistent = false;
      if (consistent) {
        readThrough(offset, buffer, length);
        // Past the limit nothing more is noted: a reader that has read that
        // much is told the file is locked rather than read it all again.
        if (seen_.size() < kSeenLimit || seen_.count(offset))
          seen_[offset] = {length, journal::PageHash(0, 0, static_cast<const uint8_t*>(buffer), length)};
        else
          seen_overflow_ = true;
      }
    } catch (...) {
      file_->lockRange(lock_byte::kCommit, 1, LockKind::Unlock);
      throw;
    }
    file_->lockRange(lock_byte::kCommit, 1, LockKind::Unlock);
    if (!consistent) ReadLocked(path_);
  }

  // Reads the file as this reader sees it: with the original bytes of a
  // statement another writer has in progress in place of its new ones.
  void readThrough(uint64_t offset, void* buffer, size_t length) {
    file_->read(offset, buffer, length);
    for (const auto& [n, bytes] : overlay_) {
      uint64_t start = uint64_t(n) * overlay_page_size_, end = start + bytes.size();
      uint64_t lo = std::max(start, offset), hi = std::min(end, offset + length);
      if (lo < hi) std::memcpy(static_cast<char*>(buffer) + (lo - offset), bytes.data() + (lo - start), hi - lo);
    }
  }

  // The state the file shows now: a statement in progress (its journal hot
  // and interrupted) is seen as before it, anything else as it stands.
  void refreshOverlay() {
    overlay_.clear();
    overlay_limit_ = 0;
    int error = 0;
    if (auto journal = fs_.open(JournalPath(path_), FileAccess::ReadOnly, &error)) {
      auto hot = journal::ReadHot(*journal);
      if (hot && journal::Classify(*hot, *file_) == journal::JournalState::Interrupted) setOverlay(*hot);
    }
    refreshSize();
  }

  bool unchangedSinceRead() {
    refreshOverlay();
    std::vector<uint8_t> bytes;
    for (const auto& [offset, seen] : seen_) {
      if (offset + seen.length > size_) return false;
      bytes.resize(seen.length);
      readThrough(offset, bytes.data(), seen.length);
      if (journal::PageHash(0, 0, bytes.data(), seen.length) != seen.hash) return false;
    }
    return true;
  }

  // After a rollback that could not put the file back, nothing more is read
  // or written through this handle: what it would see is half a statement.
  void requireSound() {
    if (!broken_.empty())
      throw AccessError("The database '" + path_ + "' could not be restored after a failed write (" + broken_ +
                            "); close it and open it again.",
                        -1022);
  }
  void requireStatement() {
    requireWritable();
    if (!in_statement_) throw AccessError("Page written outside a statement.", 0);
  }

  // The statement's copy of page n, or nullptr. The last one found is kept
  // aside: appending rows asks for the same page twice a row, and the map's
  // elements stay where they are until one is erased or moved out
  // (forgetLastDirty).
  std::vector<uint8_t>* findDirty(uint32_t n) {
    if (last_dirty_ && last_dirty_page_ == n) return last_dirty_;
    auto d = dirty_.find(n);
    if (d == dirty_.end()) return nullptr;
    last_dirty_page_ = n;
    last_dirty_ = &d->second;
    return last_dirty_;
  }
  void forgetLastDirty() { last_dirty_ = nullptr; }

  // The statement's copy of page n, made from its current bytes on first use.
  std::vector<uint8_t>& dirtyCopy(uint32_t n) {
    if (std::vector<uint8_t>* d = findDirty(n)) return *d;
    const uint8_t* clean = cleanPage(n);
    auto& buf = dirty_[n];
    buf.assign(clean, clean + page_size_);
    dirty_bytes_ += page_size_;
    return buf;
  }

  const uint8_t* cleanPage(uint32_t n) {
    requireSound();
    if (page_size_ == 0 || n >= page_count_)
      throw AccessError("Unrecognized database format '" + path_ + "'.", -1610);
    recent_[recent_at_++ % kRecentPins] = n;
    auto it = cache_.find(n);
    if (it != cache_.end()) return it->second.data();
    if (cache_.size() >= kCacheLimit) evict();
    std::vector<uint8_t>& buf = cache_[n];
    buf.resize(page_size_);
    readRaw(uint64_t(n) * page_size_, buf.data(), page_size_);
    if (codec_ && n > 0) codec_->decode(n, buf.data(), buf.size());
    return buf.data();
  }

  // Drops the clean cache except the pages handed out most recently, whose
  // pointers callers may still hold.
  void evict() {
    std::unordered_map<uint32_t, std::vector<uint8_t>> keep;
    for (uint32_t n : recent_) {
      auto it = cache_.find(n);
      if (it != cache_.end()) keep.emplace(n, std::move(it->second));
    }
    cache_.swap(keep);
  }

  void openJournal() {
    if (journal_) return;
    std::string jpath = JournalPath(path_);
    int error = 0;
    journal_ = fs_.open(jpath, FileAccess::ReadWriteCreate, &error);
    if (!journal_) ThrowFileError(error);
    // The journal's name must survive a power cut before the database is touched.
    if (sync_ == SyncMode::Full) fs_.syncDirectoryOf(jpath);
  }

  // Journals the originals of the dirty pages that existed when the statement
  // began, then writes the dirty pages into the database. `final`: this is
  // the statement's only write, so the journal carries its post-image.
  // Readers finish the page they are reading; none reads until the pages
  // and the journal are written (a spill: until the spill is written; the
  // end of a statement: until it has ended).
  void takeCommitByte() {
    if (commit_locked_) return;
    if (!AwaitCommitByte(*file_, LockKind::Exclusive, kWriterWaitMs))
      throw AccessError("Could not update; currently locked.", -3218);
    commit_locked_ = true;
  }

  // The file changed: move to the next generation byte, then let readers in
  // (they see the state before the statement until it has ended).
  void releaseCommitByte() {
    if (!commit_locked_) return;
    const int64_t next = generation_ < 0 ? int64_t(FreshNonce() % lock_byte::kGenerations)
                                         : (generation_ + 1) % int64_t(lock_byte::kGenerations);
    file_->lockRange(lock_byte::kGeneration + uint64_t(next), 1, LockKind::Shared);
    if (generation_ >= 0) file_->lockRange(lock_byte::kGeneration + uint64_t(generation_), 1, LockKind::Unlock);
    generation_ = next;
    if (broken_.empty()) file_->lockRange(lock_byte::kCommit, 1, LockKind::Unlock);
    commit_locked_ = false;
  }

  // Part of a long statement goes to the file early (journalled, so that a
  // reader sees the file as before the statement).
  void spill() {
    flush(/*final=*/false);
    releaseCommitByte();
  }

  void flush(bool final) {
    takeCommitByte();
    std::vector<uint32_t> pages;
    pages.reserve(dirty_.size());
    for (const auto& [n, _] : dirty_) pages.push_back(n);
    std::sort(pages.begin(), pages.end());
    encodeImages(pages);

    std::vector<uint8_t>& out = journal_buffer_;
    out.clear();
    if (!journal_started_) {
      openJournal();
      journal::Header h;
      h.page_size = page_size_;
      h.nonce = nonce_;
      h.original_size = statement_size_;
      if (final) {
        h.flags = journal::kPostImage;
        h.new_size = std::max(size_, pages.empty() ? 0 : (uint64_t(pages.back()) + 1) * page_size_);
        h.pages = pages;
        for (size_t k = 0; k < pages.size(); ++k)
          h.page_hashes.push_back(journal::PageHash(nonce_, pages[k], images_[k], page_size_));
      }
      journal::EncodeHeader(h, out);
      journal_header_ = out;
      journal_end_ = 0;
    }
    std::vector<uint8_t> raw;
    for (uint32_t n : pages) {
      if (uint64_t(n) * page_size_ + page_size_ > statement_size_) continue;  // new: cut off on rollback
      if (!journaled_.insert(n).second) continue;
      auto c = cache_.find(n);
      if (c != cache_.end() && (!codec_ || n == 0)) {
        journal::AppendRecord(nonce_, n, c->second.data(), page_size_, out);  // clean copy = stored bytes
      } else {
        raw.resize(page_size_);
        file_->read(uint64_t(n) * page_size_, raw.data(), page_size_);
        journal::AppendRecord(nonce_, n, raw.data(), page_size_, out);
      }
    }
    if (!out.empty()) {
      journal_->write(journal_end_, out.data(), out.size());
      journal_end_ += out.size();
      if (sync_ == SyncMode::Full) journal_->sync();
    }
    journal_started_ = true;
    journal_hot_ = true;
    spilled_ = true;

    writePages(pages);
    wrote_since_sync_ = true;
    // Pages that existed before the statement and the newest handed-out
    // ones (appended or reused) stay in memory (written again at commit) so
    // that pointers callers hold stay valid; older handed-out pages move to
    // the clean cache.
    if (fresh_order_.size() > kKeptAppendedPages)
      fresh_order_.erase(fresh_order_.begin(), fresh_order_.end() - kKeptAppendedPages);
    const std::unordered_set<uint32_t> newest(fresh_order_.begin(), fresh_order_.end());
    forgetLastDirty();
    for (uint32_t n : pages) {
      bool existed = uint64_t(n) * page_size_ + page_size_ <= statement_size_ && !reused_.count(n);
      if (existed || newest.count(n)) continue;
      if (cache_.size() >= kCacheLimit) evict();
      cache_[n] = std::move(dirty_[n]);
      dirty_.erase(n);
      dirty_bytes_ -= page_size_;
    }
    uint64_t end = pages.empty() ? 0 : (uint64_t(pages.back()) + 1) * page_size_;
    size_ = std::max(size_, end);
  }

  // The stored bytes of each page to write: the plain page, or an encoded
  // copy for pages behind the codec.
  void encodeImages(const std::vector<uint32_t>& pages) {
    images_.clear();
    encoded_.resize(pages.size());
    for (size_t k = 0; k < pages.size(); ++k) {
      std::vector<uint8_t>& plain = dirty_[pages[k]];
      if (codec_ && pages[k] > 0) {
        encoded_[k] = plain;
        codec_->encode(pages[k], encoded_[k].data(), page_size_);
        images_.push_back(encoded_[k].data());
      } else {
        images_.push_back(plain.data());
      }
    }
  }

  // Writes pages in runs of consecutive numbers, one call per run.
  void writePages(const std::vector<uint32_t>& pages) {
    size_t i = 0;
    std::vector<iovec> iov;
    while (i < pages.size()) {
      size_t j = i + 1;
      while (j < pages.size() && pages[j] == pages[j - 1] + 1) ++j;
      iov.clear();
      for (size_t k = i; k < j; ++k) iov.push_back({const_cast<uint8_t*>(images_[k]), page_size_});
      file_->writeGathered(uint64_t(pages[i]) * page_size_, iov.data(), iov.size());
      i = j;
    }
  }

  void endStatement() {
    releaseCommitByte();
    in_statement_ = false;
    reused_.clear();
    fresh_order_.clear();
    spilled_ = false;
    journal_started_ = false;
    journaled_.clear();
  }

  std::string path_;
  FileSystem& fs_;
  std::unique_ptr<File> file_;
  OpenMode mode_;
  std::string broken_;  // why a failed rollback left the file as it is (empty: sound)
  bool commit_locked_ = false;  // a writer holds the commit byte: its statement reached the file
  int64_t generation_ = -1;     // writer: the generation byte it holds; reader: the one its reads belong to
  struct Seen {
    size_t length;
    uint32_t hash;
  };
  std::map<uint64_t, Seen> seen_;  // reader: every range read from the file, by offset
  bool seen_overflow_ = false;     // reader: read more than seen_ may note
  SyncMode sync_ = SyncMode::Normal;
  uint64_t size_ = 0;
  uint32_t page_size_ = 0;
  uint32_t page_count_ = 0;
  std::unique_ptr<PageCodec> codec_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> cache_;
  std::array<uint32_t, kRecentPins> recent_{};
  size_t recent_at_ = 0;

  std::unordered_map<uint32_t, std::vector<uint8_t>> overlay_;
  uint32_t overlay_page_size_ = 0;
  uint64_t overlay_limit_ = 0;

  bool in_statement_ = false;
  bool spilled_ = false;
  bool journal_started_ = false;
  bool journal_hot_ = false;
  bool wrote_since_sync_ = false;
  uint32_t nonce_ = 0;
  uint64_t statement_size_ = 0;
  uint32_t statement_page_count_ = 0;
  std::unordered_map<uint32_t, std::vector<uint8_t>> dirty_;
  std::vector<uint8_t>* last_dirty_ = nullptr;  // dirty_[last_dirty_page_] (see findDirty)
  uint32_t last_dirty_page_ = 0;
  size_t dirty_bytes_ = 0;
  std::unordered_set<uint32_t> journaled_;
  std::vector<uint32_t> fresh_order_;    // pages handed out, oldest first (trimmed at a spill)
  std::unordered_set<uint32_t> reused_;  // pages handed out again: pointers live like appended ones
  std::unique_ptr<File> journal_;
  uint64_t journal_end_ = 0;
  std::vector<uint8_t> journal_buffer_;
  std::vector<uint8_t> journal_header_;  // this statement's, for a rollback after a torn retire
  std::vector<const uint8_t*> images_;
  std::vector<std::vector<uint8_t>> encoded_;
};

std::unique_ptr<File> OpenExisting(FileSystem& fs, const std::string& path, FileAccess access) {
  int error = 0;
  auto file = fs.open(path, access, &error);
  if (file) return file;
  if (error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY) {
    if (access != FileAccess::ReadOnly)
      throw AccessError("Cannot update. Database or object is read-only.", -1023);
    throw AccessError("Cannot open database '" + path + "'. It may not be a database that your "
                      "application recognizes, or the file may be corrupt.", -1206);
  }
  throw AccessError("Could not find file '" + path + "'.", -1811);
}

// Plays back the hot journal of `path` into `db` (which must hold the write
// lock) and removes the journal. Returns false when there was none.
bool RecoverInto(FileSystem& fs, const std::string& path, File& db) {
  std::string jpath = JournalPath(path);
  int error = 0;
  auto journal = fs.open(jpath, FileAccess::ReadWrite, &error);
  if (!journal) return false;
  bool played = false;
  if (auto hot = journal::ReadHot(*journal)) {
    // A stale journal (the file was changed by another program since) is
    // dropped without touching the file.
    if (journal::Classify(*hot, db) == journal::JournalState::Interrupted) {
      journal::PlayBack(*hot, db, true);
      played = true;
    }
    journal::Retire(*journal, true);
  }
  journal.reset();
  fs.remove(jpath);
  return played;
}

}  // namespace

std::unique_ptr<Pager> Pager::open(const std::string& path, OpenMode mode) {
  FileSystem& fs = CurrentFileSystem();
  if (mode == OpenMode::ReadWrite) {
    auto file = OpenExisting(fs, path, FileAccess::ReadWrite);
    if (fs.accessLockIsLive(path) || !file->lockRange(lock_byte::kWriter, 1, LockKind::Exclusive)) InUse(path);
    RecoverInto(fs, path, *file);
    return std::make_unique<FilePager>(path, fs, std::move(file), mode);
  }

  auto file = OpenExisting(fs, path, FileAccess::ReadOnly);
  // No statement is being written while the reader looks at the file and its journal.
  if (!AwaitCommitByte(*file, LockKind::Shared, kReaderWaitMs)) ReadLocked(path);
  struct Release {
    File& file;
    ~Release() { file.lockRange(lock_byte::kCommit, 1, LockKind::Unlock); }
  } release{*file};
  const int64_t generation = Generation(*file);
  auto reader = [&](std::unique_ptr<File> f) {
    auto pager = std::make_unique<FilePager>(path, fs, std::move(f), mode);
    pager->setGeneration(generation);
    return pager;
  };
  int error = 0;
  auto journal = fs.open(JournalPath(path), FileAccess::ReadOnly, &error);
  if (!journal) return reader(std::move(file));
  std::optional<journal::HotJournal> hot;
  try {
    hot = journal::ReadHot(*journal);
  } catch (...) {
  }
  journal.reset();
  if (!hot || journal::Classify(*hot, *file) != journal::JournalState::Interrupted) return reader(std::move(file));
  // An interrupted statement: play it back when no writer holds the file,
  // otherwise read around it.
  if (auto writer = fs.open(path, FileAccess::ReadWrite, &error)) {
    if (writer->lockRange(lock_byte::kWriter, 1, LockKind::Exclusive)) {
      try {
        RecoverInto(fs, path, *writer);
        return reader(std::move(file));
      } catch (...) {
      }
    }
  }
  auto pager = reader(std::move(file));
  pager->setOverlay(*hot);
  return pager;
}

}  // namespace accessdb
