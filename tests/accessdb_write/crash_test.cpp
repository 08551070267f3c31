// kill -9 in the middle of a long run of statements: after recovery the file
// holds exactly the statements that completed (the last one may have
// completed without the child getting to report it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "accessdb/file/pager.h"
#include "write_test_files.h"

namespace accessdb {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

constexpr uint32_t kPage = 4096;
constexpr uint32_t kStartPages = 16;

// Statement k of the run, applied to an in-memory copy of the file.
struct Step {
  std::vector<uint32_t> pages;
  uint32_t appended = 0;
};

Step StepFor(uint32_t k, uint32_t page_count) {
  std::mt19937 rng(k);
  Step s;
  for (uint32_t i = 0; i < 1 + k % 4; ++i) s.pages.push_back(rng() % page_count);
  if (k % 3 == 0) s.appended = 2;
  return s;
}

void Stamp(uint8_t* page, uint32_t k, uint32_t n) {
  std::memset(page, int((k + n) & 0xFF), kPage);
  std::memcpy(page, &k, 4);
}

void Simulate(std::vector<uint8_t>& file, uint32_t k) {
  uint32_t count = uint32_t(file.size() / kPage);
  Step s = StepFor(k, count);
  for (uint32_t n : s.pages) Stamp(file.data() + size_t(n) * kPage, k, n);
  for (uint32_t i = 0; i < s.appended; ++i) {
    file.resize(file.size() + kPage);
    Stamp(file.data() + file.size() - kPage, k, count + i);
  }
}

[[noreturn]] void RunStatements(const std::string& db, int report_fd, SyncMode mode) {
  auto p = Pager::open(db, OpenMode::ReadWrite);
  p->setPageSize(kPage);
  p->setSyncMode(mode);
  for (uint32_t k = 1;; ++k) {
    p->begin();
    Step s = StepFor(k, p->pageCount());
    for (uint32_t n : s.pages) Stamp(p->pageForWrite(n), k, n);
    for (uint32_t i = 0; i < s.appended; ++i) {
      uint32_t n = p->appendPage();
      Stamp(p->pageForWrite(n), k, n);
    }
    p->commit();
    if (::write(report_fd, &k, 4) != 4) _exit(3);
  }
}

void KillAndVerify(SyncMode mode, int rounds) {
  ScratchDir dir;
  std::string db = dir.file("crash.mdb");
  std::vector<uint8_t> start(size_t(kStartPages) * kPage, 0);
  WriteFileBytes(db, start);
  std::mt19937 rng(12345);
  std::vector<uint8_t> expected = start;
  uint32_t done = 0;  // statements applied to `expected`
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      RunStatements(db, fds[1], mode);
    }
    ::close(fds[1]);
    uint32_t reported = 0, k;
    ASSERT_EQ(::read(fds[0], &reported, 4), 4) << "the child made no progress";
    ::usleep(rng() % 20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(fds[0], &k, 4) == 4) reported = k;
    ::close(fds[0]);

    { auto p = Pager::open(db, OpenMode::ReadWrite); }  // recovers
    auto actual = ReadFileBytes(db);
    // Each child run starts from the recovered file: numbering restarts at 1.
    std::vector<uint8_t> after = expected;
    for (uint32_t i = 1; i <= reported; ++i) Simulate(after, i);
    if (actual != after) {
      Simulate(after, reported + 1);
      ASSERT_EQ(actual, after) << "round " << round << ": file matches neither statement "
                               << reported << " nor " << reported + 1;
    }
    expected = actual;
    done += reported;
  }
  EXPECT_GE(done, uint32_t(rounds));
}

TEST(PagerCrash, KillNineDuringStatementsLeavesExactlyTheCompletedOnes) {
  KillAndVerify(SyncMode::Normal, 12);
}

TEST(PagerCrash, KillNineWithFullSyncLeavesExactlyTheCompletedOnes) {
  KillAndVerify(SyncMode::Full, 4);
}

}  // namespace
}  // namespace accessdb
