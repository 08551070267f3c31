// kill -9 in the middle of a run of statements on an Access 97 file (rows
// with long values chained over 2 KB pages, CREATE and DROP TABLE): the
// reopened file passes the checks, mdbtools reads it, and it holds exactly
// the statements that completed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "jet3_file_fixture.h"

namespace accessdb {
namespace {

std::string Note(int64_t id) { return std::string(size_t(id % 4) * 1700, char('a' + id % 26)); }

[[noreturn]] void Child(const std::string& path, int64_t next, int fd) {
  try {
    OpenOptions o;
    o.read_write = true;
    auto db = Database::open(path, o);
    sql::Executor ex(*db);
    for (int64_t k = 0;; ++k) {
      if (k % 20 == 19) {
        ex.execute("CREATE TABLE `tmp " + std::to_string(next) + "`([a] MEMO)");
        ex.execute("DROP TABLE `tmp " + std::to_string(next) + "`");
      }
      ex.execute("INSERT INTO [k] VALUES('" + std::to_string(next) + "', '" + Note(next) + "')");
      ++next;
      if (::write(fd, &next, sizeof next) != sizeof next) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

TEST(Jet3KillDuringStatements, FilePassesChecksAndHoldsTheCompletedStatements) {
  testing::Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  std::mt19937 rng(11);
  int64_t rows = 0;
  for (int round = 0; round < 5; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      Child(f.path(), rows, fds[1]);
    }
    ::close(fds[1]);
    int64_t reported = rows, v;
    ASSERT_EQ(::read(fds[0], &v, sizeof v), ssize_t(sizeof v));
    reported = v;
    ::usleep(rng() % 20000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    while (::read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    ::close(fds[0]);
    ASSERT_EQ(f.storageProblems(), std::vector<std::string>{}) << "round " << round;
    auto got = f.rows("k");
    ASSERT_TRUE(got.size() == size_t(reported) || got.size() == size_t(reported) + 1)
        << got.size() << " rows, " << reported << " reported";
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], std::to_string(i) + "|" + Note(int64_t(i)));
    rows = int64_t(got.size());
  }
  std::string csv = f.mdbExport("k");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
  // A kill between a CREATE and its DROP leaves that (completed) CREATE.
  std::string tables = f.mdbTables();
  EXPECT_EQ(tables.substr(0, 2), "k\n");
  EXPECT_TRUE(tables.size() == 2 || tables.substr(2, 4) == "tmp ") << tables;
}

}  // namespace
}  // namespace accessdb
