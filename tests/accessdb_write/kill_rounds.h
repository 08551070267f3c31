// kill -9 in the middle of a run of statements, round after round. A forked
// writer opens the file, INSERTs row after row into table k (id, note) with
// a CREATE and a DROP of a scratch table now and then, and reports through a
// pipe each row it completed; it is killed after a random pause. After each
// kill the file must pass the checks and hold exactly the completed rows
// (or one more: the statement in flight may have been durable just before
// its report).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/executor.h"

namespace accessdb::testing {

struct KillPlan {
  std::string path;
  std::string password;
  int rounds = 6;
  unsigned seed = 7;
  unsigned max_pause_us = 20000;
  int ddl_every = 20;                       // a CREATE and DROP before every n-th INSERT
  std::function<std::string(int64_t)> note;  // the note of row `id`
};

[[noreturn]] inline void KillWriter(const KillPlan& plan, int64_t next, int fd) {
  try {
    OpenOptions o;
    o.password = plan.password;
    o.read_write = true;
    auto db = Database::open(plan.path, o);
    sql::Executor ex(*db);
    for (int64_t k = 0;; ++k) {
      if (k % plan.ddl_every == plan.ddl_every - 1) {
        ex.execute("CREATE TABLE `tmp " + std::to_string(next) + "`([a] MEMO)");
        ex.execute("DROP TABLE `tmp " + std::to_string(next) + "`");
      }
      ex.execute("INSERT INTO [k] VALUES('" + std::to_string(next) + "', '" + plan.note(next) + "')");
      ++next;
      if (::write(fd, &next, sizeof next) != sizeof next) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

// Runs the rounds; `rows` reads table k as "id|note" lines, `problems` runs
// the checks. `*done` receives the rows the file holds at the end.
template <typename Rows, typename Problems>
void KillRounds(const KillPlan& plan, Rows rows, Problems problems, int64_t* done) {
  std::mt19937 rng(plan.seed);
  *done = 0;
  for (int round = 0; round < plan.rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      KillWriter(plan, *done, fds[1]);
    }
    ::close(fds[1]);
    int64_t reported = *done, v;
    ASSERT_EQ(::read(fds[0], &v, sizeof v), ssize_t(sizeof v)) << "the writer made no progress";
    reported = v;
    ::usleep(rng() % plan.max_pause_us);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    while (::read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    ::close(fds[0]);
    ASSERT_EQ(problems(), std::vector<std::string>{}) << "round " << round;
    const std::vector<std::string> got = rows();
    ASSERT_TRUE(got.size() == size_t(reported) || got.size() == size_t(reported) + 1)
        << got.size() << " rows, " << reported << " reported";
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], std::to_string(i) + "|" + plan.note(int64_t(i)));
    *done = int64_t(got.size());
  }
}

}  // namespace accessdb::testing
