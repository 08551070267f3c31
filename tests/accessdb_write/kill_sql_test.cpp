// kill -9 in the middle of a long run of SQL statements (INSERTs with long
// values, CREATE and DROP TABLE): the reopened file passes the storage and
// index checks and holds exactly the statements that completed. And kill -9
// of `ferrolink-access import` (two threads, a statement that spills to the
// file before its end): the file is the one before the import or holds all
// of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "access_file_fixture.h"
#include "kill_rounds.h"
#include "write_test_files.h"

namespace accessdb {
namespace {

using testing::AccessCopy;

TEST(KillDuringStatements, FilePassesChecksAndHoldsTheCompletedStatements) {
  for (const char* name : {"templates/empty2000.mdb", "templates/empty2016.accdb"}) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
    testing::KillPlan plan;
    plan.path = f.path();
    plan.ddl_every = 25;
    plan.note = [](int64_t id) { return std::string(size_t(id % 5) * 1500, char('a' + id % 26)); };
    int64_t rows = 0;
    testing::KillRounds(
        plan, [&] { return f.rows("k"); }, [&] { return f.storageProblems(); }, &rows);
  }
}

uint64_t CountRows(AccessCopy& f, const std::string& table) {
  auto db = f.openForRead();
  auto cur = db->scan(db->table(table));
  uint64_t n = 0;
  while (cur->next()) ++n;
  return n;
}

// Killed at moments from before its first write to after its end (on this
// machine most kills land while the first 64 MB are being written).
TEST(KillDuringImport, TheFileIsAsBeforeOrHoldsEveryRow) {
  AccessCopy f("templates/empty2010.accdb");
  ASSERT_EQ(f.run({"CREATE TABLE t ([n] INT, [s] TEXT(200), [d] DATETIME)",
                   "INSERT INTO t VALUES('0', 'there before', '2000-01-01')"}),
            "");
  // About 130 MB of rows, twice the 64 MB a statement keeps in memory: the
  // second half is written while the first is already in the file.
  const std::string csv = f.path() + ".csv";
  constexpr int kRows = 400000;
  {
    std::ofstream out(csv);
    out << "n,s,d\n";
    const std::string filler(140, 'x');
    for (int i = 1; i <= kRows; ++i) out << i << ",row " << i << filler << ",2024-03-01 12:00:00\n";
  }
  f.openForWrite().reset();  // the file as a writer leaves it
  const std::vector<uint8_t> before = testing::ReadFileBytes(f.path());
  const std::string tool = std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access";
  int killed = 0;
  for (useconds_t pause : {50000u, 150000u, 250000u, 350000u, 500000u, 700000u, 2000000u}) {
    SCOPED_TRACE(pause);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execl(tool.c_str(), tool.c_str(), "import", f.path().c_str(), "t", csv.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    ::usleep(pause);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool finished = WIFEXITED(status);
    if (finished) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    killed += !finished;
    f.openForWrite().reset();  // recovers an interrupted statement
    const uint64_t rows = CountRows(f, "t");
    EXPECT_TRUE(rows == 1 || rows == kRows + 1) << rows;
    if (rows == 1) {
      EXPECT_TRUE(testing::ReadFileBytes(f.path()) == before);
    }
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
    if (rows != 1) testing::WriteFileBytes(f.path(), before);  // the next round starts from the same file
  }
  EXPECT_GT(killed, 0) << "every import finished before its kill";
}

}  // namespace
}  // namespace accessdb
