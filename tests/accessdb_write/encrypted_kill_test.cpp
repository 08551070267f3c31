// kill -9 in the middle of a run of statements on encrypted files (an
// agile-encrypted .accdb and an encoded Jet 4 .mdb): after recovery the file
// passes the checks, holds exactly the statements that completed, and its
// pages still decrypt independently (msoffcrypto for the .accdb, mdbtools
// for the .mdb).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "encrypted_files.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::DecryptIndependently;
using testing::EncodeJetFile;
using testing::EncryptedAccdb;
using testing::Quote;
using testing::Lines;
using testing::Scheme;

std::string Note(int64_t id) { return std::string(size_t(id % 4) * 1800, char('a' + id % 26)); }

[[noreturn]] void Child(const std::string& path, const std::string& password, int64_t next, int fd) {
  try {
    OpenOptions o;
    o.password = password;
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

// Kills a writer `rounds` times; `rows` reads the table, `problems` checks.
template <typename Rows, typename Problems>
void KillRounds(const std::string& path, const std::string& password, int rounds, Rows rows, Problems problems) {
  std::mt19937 rng(11);
  int64_t done = 0;
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Child(path, password, done, fds[1]);
    }
    ::close(fds[1]);
    int64_t reported = done, v;
    ASSERT_EQ(::read(fds[0], &v, sizeof v), ssize_t(sizeof v)) << "the writer made no progress";
    reported = v;
    ::usleep(rng() % 15000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    while (::read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    ::close(fds[0]);
    ASSERT_EQ(problems(), std::vector<std::string>{}) << "round " << round;
    const std::vector<std::string> got = rows();
    ASSERT_TRUE(got.size() == size_t(reported) || got.size() == size_t(reported) + 1)
        << got.size() << " rows, " << reported << " reported";
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], std::to_string(i) + "|" + Note(int64_t(i)));
    done = int64_t(got.size());
  }
  EXPECT_GT(done, 0);
}

TEST(EncryptedKill, AgileAccdbHoldsExactlyTheCompletedStatements) {
  EncryptedAccdb f("templates/empty2016.accdb", Scheme::Agile, "kill -9");
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  KillRounds(
      f.path(), f.password(), 8, [&] { return f.rows("k"); }, [&] { return f.storageProblems(); });
  const std::string plain = f.path() + ".plain";
  std::string err;
  ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;
  const size_t lines = Lines(testing::Run("mdb-export " + Quote(plain) + " k")).size();
  EXPECT_EQ(lines, f.rows("k").size() + 1);
}

TEST(EncryptedKill, EncodedJet4HoldsExactlyTheCompletedStatements) {
  AccessCopy f("templates/empty2000.mdb");
  EncodeJetFile(f.path(), 0x0BADC0DE);
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  KillRounds(
      f.path(), "", 8, [&] { return f.rows("k"); }, [&] { return f.storageProblems(); });
  EXPECT_EQ(Lines(f.mdbExport("k")).size(), f.rows("k").size() + 1);
}

}  // namespace
}  // namespace accessdb
