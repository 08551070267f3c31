// kill -9 in the middle of a long run of SQL statements (INSERTs with long
// values, CREATE and DROP TABLE): the reopened file passes the storage and
// index checks and holds exactly the statements that completed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "access_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;

std::string Note(int64_t id) { return std::string(size_t(id % 5) * 1500, char('a' + id % 26)); }

[[noreturn]] void Child(const std::string& path, int64_t next, int fd) {
  try {
    OpenOptions o;
    o.read_write = true;
    auto db = Database::open(path, o);
    sql::Executor ex(*db);
    for (int64_t k = 0;; ++k) {
      if (k % 25 == 24) {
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

TEST(KillDuringStatements, FilePassesChecksAndHoldsTheCompletedStatements) {
  for (const char* name : {"templates/empty2000.mdb", "templates/empty2016.accdb"}) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
    std::mt19937 rng(7);
    int64_t rows = 0;
    for (int round = 0; round < 6; ++round) {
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
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], std::to_string(i) + "|" + (Note(int64_t(i)).empty() ? "" : Note(int64_t(i))));
      rows = int64_t(got.size());
    }
  }
}

}  // namespace
}  // namespace accessdb
