// The kill test: a child process runs a long stream of statements through
// the SQL path (INSERTs with memo values of every size class, and now and
// then CREATE TABLE / DROP TABLE), the parent kills it with SIGKILL at a
// random moment, reopens the file and checks it: the storage check, every
// index (the catalog's included), and that the table holds exactly the rows
// of the statements that completed (the last one may have completed
// without the child getting to report it). Prints the number of failed
// checks over the rounds. Usage: bench_accessdb_kill [ROUNDS] [TEMPLATE]
// where TEMPLATE is a file of the shared data, or "access97" for a new
// Access 97 database (no file made by Access 97 is at hand).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_check.h"
#include "accessdb/executor.h"
#include "accessdb/write/storage_check.h"
#include "tests/accessdb_write/jet3_database_builder.h"

using namespace accessdb;

namespace {

std::string Note(int64_t id) {
  static const size_t sizes[] = {0, 10, 60, 500, 3000, 9000};
  return std::string(sizes[id % 6], char('a' + id % 26));
}

[[noreturn]] void Child(const std::string& path, int64_t next_id, int fd) {
  try {
    OpenOptions o;
    o.read_write = true;
    auto db = Database::open(path, o);
    db->pager().setSyncMode(SyncMode::Normal);
    sql::Executor ex(*db);
    for (int64_t k = 0;; ++k) {
      if (k % 40 == 39) {
        ex.execute("CREATE TABLE `scratch " + std::to_string(next_id) + "`([a] INT,[b] MEMO)");
        ex.execute("DROP TABLE `scratch " + std::to_string(next_id) + "`");
      }
      ex.execute("INSERT INTO [Bench] VALUES('" + std::to_string(next_id) + "', 'name " + std::to_string(next_id) +
                 "', '" + Note(next_id) + "')");
      ++next_id;
      if (::write(fd, &next_id, sizeof next_id) != sizeof next_id) _exit(3);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child: %s\n", e.what());
    _exit(2);
  }
}

// Checks the file; returns the number of rows of Bench, or -1 when the file
// fails a check (the reason is printed).
int64_t CheckFile(const std::string& path, int64_t expected_low) {
  try {
    auto db = Database::open(path);
    auto storage = write::CheckStorage(*db);
    IndexCheckResult indexes;
    for (const auto& e : db->catalog())
      if (e.isTable()) CheckTableIndexes(*db, *db->tableAtPage(e.tdefPage(), e.name), indexes);
    for (const auto& p : storage.problems) std::printf("  storage: %s\n", p.c_str());
    for (const auto& p : indexes.problems) std::printf("  index: %s\n", p.c_str());
    if (!storage.problems.empty() || !indexes.problems.empty()) return -1;
    auto cur = db->scan(db->table("Bench"));
    int64_t n = 0;
    while (cur->next()) {
      const auto& row = cur->row();
      if (row[0].integer != n || row[2].text != Note(n) || row[1].text != "name " + std::to_string(n)) {
        std::printf("  row %lld holds the wrong values\n", (long long)n);
        return -1;
      }
      ++n;
    }
    if (n != expected_low && n != expected_low + 1) {
      std::printf("  %lld rows, expected %lld (or one more)\n", (long long)n, (long long)expected_low);
      return -1;
    }
    return n;
  } catch (const std::exception& e) {
    std::printf("  unreadable: %s\n", e.what());
    return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::string tmpl = argc > 2 ? argv[2] : "templates/empty2010.accdb";
  std::string dir = (std::filesystem::temp_directory_path() / ("fl-kill-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string path = dir + "/kill" + (tmpl == "access97" ? std::string(".mdb") : std::filesystem::path(tmpl).extension().string());
  if (tmpl == "access97")
    accessdb::testing::BuildAccess97Database(path);
  else
    std::filesystem::copy_file(std::string(FERROLINK_SHARED_DATA) + "/" + tmpl, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    OpenOptions o;
    o.read_write = true;
    auto db = Database::open(path, o);
    sql::Executor(*db).execute("CREATE TABLE `Bench`([ID] INT,[Name] TEXT(50),[Note] MEMO)");
  }
  std::mt19937 rng(20261207);
  int failed = 0;
  int64_t rows = 0;
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      Child(path, rows, fds[1]);
    }
    ::close(fds[1]);
    int64_t reported = rows, v;
    if (::read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    ::usleep(rng() % 30000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    while (::read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    ::close(fds[0]);
    int64_t n = CheckFile(path, reported);
    if (n < 0) {
      ++failed;
      std::printf("round %d: check failed\n", round + 1);
      break;  // the file is no longer a trustworthy base for more rounds
    }
    rows = n;
  }
  std::printf("kill -9 rounds: %d, failed checks: %d, rows committed: %lld\n", rounds, failed, (long long)rows);
  std::filesystem::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
