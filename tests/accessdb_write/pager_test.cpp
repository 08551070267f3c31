// The pager's write path: atomic statements, rollback, recovery of an
// interrupted statement, the write lock, Access lock files and encoded pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "accessdb/error.h"
#include "accessdb/file/file_lock.h"
#include "accessdb/file/journal.h"
#include "accessdb/file/pager.h"
#include "write_test_files.h"

namespace accessdb {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

constexpr uint32_t kPage = 4096;

std::vector<uint8_t> PatternFile(uint32_t pages) {
  std::vector<uint8_t> bytes(size_t(pages) * kPage);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i / kPage) * 7 + i % 251);
  return bytes;
}

std::unique_ptr<Pager> OpenRw(const std::string& path) {
  auto p = Pager::open(path, OpenMode::ReadWrite);
  p->setPageSize(kPage);
  return p;
}

TEST(PagerStatement, CommitWritesChangedAndAppendedPages) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  WriteFileBytes(db, PatternFile(4));
  {
    auto p = OpenRw(db);
    p->begin();
    std::memset(p->pageForWrite(2), 0xAB, kPage);
    uint32_t n = p->appendPage();
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(p->pageCount(), 5u);
    p->pageForWrite(n)[0] = 0x55;
    EXPECT_EQ(p->page(2)[10], 0xAB);  // reads see the statement's own changes
    p->commit();
  }
  auto bytes = ReadFileBytes(db);
  ASSERT_EQ(bytes.size(), 5u * kPage);
  EXPECT_EQ(bytes[2 * kPage + 100], 0xAB);
  EXPECT_EQ(bytes[4 * kPage], 0x55);
  EXPECT_EQ(bytes[4 * kPage + 1], 0x00);
  EXPECT_EQ(bytes[kPage + 5], PatternFile(4)[kPage + 5]);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(db)));  // retired journals are removed at close
}

TEST(PagerStatement, RollbackLeavesFileByteIdentical) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(6);
  WriteFileBytes(db, original);
  auto p = OpenRw(db);
  p->begin();
  std::memset(p->pageForWrite(1), 1, kPage);
  p->appendPage();
  p->rollback();
  EXPECT_EQ(p->pageCount(), 6u);
  EXPECT_EQ(p->page(1)[0], original[kPage]);
  EXPECT_EQ(ReadFileBytes(db), original);
}

TEST(PagerStatement, SpilledStatementRollsBackFromJournal) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(8);
  WriteFileBytes(db, original);
  SetPagerSpillThresholdForTesting(4 * kPage);
  {
    auto p = OpenRw(db);
    p->begin();
    std::memset(p->pageForWrite(3), 9, kPage);
    for (int i = 0; i < 40; ++i) std::memset(p->pageForWrite(p->appendPage()), i, kPage);
    EXPECT_GT(ReadFileBytes(db).size(), original.size());  // part of it reached the file
    EXPECT_EQ(p->page(3)[7], 9);
    p->rollback();
    EXPECT_EQ(ReadFileBytes(db), original);
    // A spilled statement that commits keeps everything, including pages
    // changed again after the spill.
    p->begin();
    uint8_t* held = p->pageForWrite(5);
    for (int i = 0; i < 40; ++i) std::memset(p->pageForWrite(p->appendPage()), i + 1, kPage);
    held[0] = 0xEE;
    p->commit();
  }
  SetPagerSpillThresholdForTesting(64u << 20);
  auto bytes = ReadFileBytes(db);
  ASSERT_EQ(bytes.size(), 48u * kPage);
  EXPECT_EQ(bytes[5 * kPage], 0xEE);
  EXPECT_EQ(bytes[8 * kPage + 3], 1);
  EXPECT_EQ(bytes[47 * kPage + 3], 40);
}

TEST(PagerStatement, WritesOutsideAStatementOrReadOnlyAreRefused) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  WriteFileBytes(db, PatternFile(2));
  auto rw = OpenRw(db);
  EXPECT_THROW(rw->pageForWrite(1), AccessError);
  auto ro = Pager::open(db, OpenMode::ReadOnly);
  ro->setPageSize(kPage);
  try {
    ro->begin();
    FAIL();
  } catch (const AccessError& e) {
    EXPECT_STREQ(e.what(), "Cannot update. Database or object is read-only.");
  }
}

// Leaves a hot journal behind as a process killed in the middle of a commit
// would: the journal holds the originals, the file holds part of the change.
void MakeInterruptedStatement(const std::string& db, const std::vector<uint8_t>& original) {
  int error = 0;
  auto journal_file = FileSystem::Posix().open(JournalPath(db), FileAccess::ReadWriteCreate, &error);
  ASSERT_TRUE(journal_file);
  std::vector<uint8_t> out;
  journal::Header h;
  h.page_size = kPage;
  h.nonce = 77;
  h.original_size = original.size();
  journal::EncodeHeader(h, out);
  journal::AppendRecord(77, 1, original.data() + kPage, kPage, out);
  journal::AppendRecord(77, 2, original.data() + 2 * kPage, kPage, out);
  journal_file->write(0, out.data(), out.size());
  journal_file.reset();
  auto changed = original;
  std::memset(changed.data() + kPage, 0xCC, kPage);     // page 1 overwritten
  changed.resize(changed.size() + 2 * kPage, 0xDD);      // two pages appended
  WriteFileBytes(db, changed);
}

TEST(PagerRecovery, OpeningForWriteRestoresTheFileBeforeTheInterruptedStatement) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(5);
  MakeInterruptedStatement(db, original);
  { auto p = OpenRw(db); }
  EXPECT_EQ(ReadFileBytes(db), original);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(db)));
}

TEST(PagerRecovery, ReaderRecoversWhenNoWriterHoldsTheFile) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(5);
  MakeInterruptedStatement(db, original);
  { auto p = Pager::open(db, OpenMode::ReadOnly); }
  EXPECT_EQ(ReadFileBytes(db), original);
}

TEST(PagerRecovery, ReaderSeesTheOldPagesWhileAWriterHoldsTheFile) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(5);
  MakeInterruptedStatement(db, original);
  int holder = ::open(db.c_str(), O_RDWR);
  ASSERT_TRUE(LockRange(holder, lock_byte::kWriter, 1, LockKind::Exclusive));
  auto p = Pager::open(db, OpenMode::ReadOnly);
  p->setPageSize(kPage);
  EXPECT_EQ(p->pageCount(), 5u);
  EXPECT_EQ(0, std::memcmp(p->page(1), original.data() + kPage, kPage));
  uint8_t raw[16];
  p->readRaw(kPage, raw, sizeof raw);
  EXPECT_EQ(0, std::memcmp(raw, original.data() + kPage, sizeof raw));
  ::close(holder);
}

TEST(PagerRecovery, TornOrStaleJournalRecordsAreNotPlayedBack) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(3);
  WriteFileBytes(db, original);
  int error = 0;
  auto journal_file = FileSystem::Posix().open(JournalPath(db), FileAccess::ReadWriteCreate, &error);
  ASSERT_TRUE(journal_file);
  std::vector<uint8_t> out;
  journal::Header h;
  h.page_size = kPage;
  h.nonce = 5;
  h.original_size = original.size();
  journal::EncodeHeader(h, out);
  std::vector<uint8_t> junk(kPage, 0x11);
  journal::AppendRecord(4, 1, junk.data(), kPage, out);  // another statement's nonce
  journal_file->write(0, out.data(), out.size());
  journal_file.reset();
  { auto p = OpenRw(db); }
  EXPECT_EQ(ReadFileBytes(db), original);
}

// A statement committed without a sync per statement leaves its journal in
// place until the pager closes; a process killed then must not lose it, and a
// journal that another program's later changes have outdated must not be
// played back over them.
std::vector<uint8_t> CommitAndCrash(const std::string& db) {
  auto p = OpenRw(db);
  p->setSyncMode(SyncMode::Normal);
  p->begin();
  std::memset(p->pageForWrite(1), 0x77, kPage);
  p->appendPage();
  p->commit();
  // Simulate a crash: keep the journal, skip the pager's close.
  std::filesystem::copy_file(JournalPath(db), db + ".saved-journal");
  p.reset();
  std::filesystem::copy_file(db + ".saved-journal", JournalPath(db));
  return ReadFileBytes(db);
}

TEST(PagerRecovery, CommittedStatementWithLeftoverJournalIsKept) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  WriteFileBytes(db, PatternFile(4));
  auto committed = CommitAndCrash(db);
  ASSERT_EQ(committed[kPage], 0x77);
  { auto p = OpenRw(db); }
  EXPECT_EQ(ReadFileBytes(db), committed);
}

TEST(PagerRecovery, JournalOutdatedByAnotherProgramIsDropped) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  WriteFileBytes(db, PatternFile(4));
  auto bytes = CommitAndCrash(db);
  std::memset(bytes.data() + kPage, 0x12, 16);  // Access edits page 1 afterwards
  WriteFileBytes(db, bytes);
  { auto p = OpenRw(db); }
  EXPECT_EQ(ReadFileBytes(db), bytes);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(db)));
}

TEST(PagerLocking, SecondWriterIsRefusedWithAccessText) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  WriteFileBytes(db, PatternFile(2));
  auto first = OpenRw(db);
  try {
    Pager::open(db, OpenMode::ReadWrite);
    FAIL();
  } catch (const AccessError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not use '" + db + "'; file already in use.");
  }
  first.reset();
  EXPECT_NO_THROW(OpenRw(db));
}

TEST(PagerLocking, LiveAccessLockFileRefusesAndStaleOneIsIgnored) {
  ScratchDir dir;
  std::string db = dir.file("b.accdb");
  WriteFileBytes(db, PatternFile(2));
  std::string lock = dir.file("b.laccdb");
  EXPECT_EQ(AccessLockFilePath(db), lock);
  EXPECT_EQ(AccessLockFilePath(dir.file("c.MDB")), dir.file("c.ldb"));
  WriteFileBytes(lock, std::vector<uint8_t>(64, 0));
  EXPECT_NO_THROW(OpenRw(db));  // left behind by a crashed Access: no locks in it
  int lfd = ::open(lock.c_str(), O_RDWR);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0x10000000;  // Access locks ranges far past the end
  range.l_len = 1;
  ASSERT_EQ(0, ::fcntl(lfd, F_OFD_SETLK, &range));
  EXPECT_THROW(OpenRw(db), AccessError);
  ::close(lfd);
  EXPECT_NO_THROW(OpenRw(db));
}

// Adds 1 to every byte: enough to tell stored from plain bytes.
class ShiftCodec : public PageCodec {
 public:
  void decode(uint32_t, uint8_t* page, size_t size) override { for (size_t i = 0; i < size; ++i) --page[i]; }
  void encode(uint32_t, uint8_t* page, size_t size) override { for (size_t i = 0; i < size; ++i) ++page[i]; }
};

TEST(PagerCodec, PagesAreWrittenEncodedAndJournalledAsStored) {
  ScratchDir dir;
  std::string db = dir.file("a.mdb");
  auto original = PatternFile(3);
  WriteFileBytes(db, original);
  {
    auto p = OpenRw(db);
    p->setCodec(std::make_unique<ShiftCodec>());
    p->begin();
    EXPECT_EQ(p->page(1)[0], uint8_t(original[kPage] - 1));
    p->pageForWrite(1)[0] = 0x40;
    p->pageForWrite(0)[0] = 0x40;  // the header page is never encoded
    p->rollback();
    EXPECT_EQ(ReadFileBytes(db), original);
    p->begin();
    p->pageForWrite(1)[0] = 0x40;
    p->pageForWrite(0)[0] = 0x40;
    p->commit();
  }
  auto bytes = ReadFileBytes(db);
  EXPECT_EQ(bytes[kPage], 0x41);
  EXPECT_EQ(bytes[0], 0x40);
  EXPECT_EQ(bytes[kPage + 1], original[kPage + 1]);
}

}  // namespace
}  // namespace accessdb
