// Building indexes over filled tables: CREATE INDEX on a Long, a Text and a
// two-column key, a PRIMARY KEY added afterwards, a relationship whose rows
// are all checked, and DROP INDEX, each one statement on a copy of an empty
// Access 2010 database filled with [rows] rows (default 100000). Prints
// rows per second; CPU seconds beside wall seconds, the machine is shared.
// Run: build/bench_accessdb_create_index [rows].
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "accessdb/file/pager.h"

namespace {

using namespace accessdb;

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double cpuSeconds() const { return double(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

void Timed(sql::Executor& ex, const char* what, const std::string& statement, int rows) {
  Clock clock;
  ex.execute(statement);
  const double wall = clock.wallSeconds(), cpu = clock.cpuSeconds();
  std::printf("%-34s %7.3f s wall %7.3f s cpu %10.0f rows/s\n", what, wall, cpu, rows / (wall > 0 ? wall : 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string dir = std::filesystem::temp_directory_path() / ("fl-bench-keys-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/keys.accdb";
  std::filesystem::copy_file(std::string(FERROLINK_SHARED_DATA) + "/templates/empty2010.accdb", path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    auto db = Database::open(path, {"", true});
    db->pager().setSyncMode(SyncMode::Normal);
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE [Parent] ([id] LONG PRIMARY KEY, [name] TEXT(40))");
    ex.execute("CREATE TABLE [Child] ([id] LONG, [parent] LONG, [name] TEXT(40), [at] DATETIME)");
    std::vector<std::vector<Value>> parents, children;
    for (int i = 0; i < rows / 10 + 1; ++i) {
      std::vector<Value> p(2);
      p[0].setInt(i);
      p[1].setText() = "parent " + std::to_string(i);
      parents.push_back(std::move(p));
    }
    for (int i = 0; i < rows; ++i) {
      std::vector<Value> c(4);
      c[0].setInt((int64_t(i) * 7919) % 1000003);
      c[1].setInt(i % (rows / 10 + 1));
      c[2].setText() = "Name " + std::to_string((int64_t(i) * 104729) % 99991) + (i % 2 ? " Müller" : " lee");
      c[3].setDate(40000.0 + (i % 5000) + (i % 24) / 24.0);
      children.push_back(std::move(c));
    }
    ex.appendRows("Parent", parents);
    ex.appendRows("Child", children);
    std::printf("%d rows in [Child], %zu in [Parent]\n", rows, parents.size());
    Timed(ex, "CREATE INDEX on a Long", "CREATE INDEX [ById] ON [Child] ([id])", rows);
    Timed(ex, "CREATE INDEX on a Text (General)", "CREATE INDEX [ByName] ON [Child] ([name] DESC)", rows);
    Timed(ex, "CREATE INDEX on Text + Date", "CREATE INDEX [ByNameAt] ON [Child] ([name], [at] DESC)", rows);
    Timed(ex, "ALTER TABLE ADD PRIMARY KEY", "ALTER TABLE [Child] ADD CONSTRAINT [PK] PRIMARY KEY ([id])", rows);
    Timed(ex, "ALTER TABLE ADD FOREIGN KEY",
          "ALTER TABLE [Child] ADD CONSTRAINT [ParentChild] FOREIGN KEY ([parent]) REFERENCES [Parent] ([id])", rows);
    Timed(ex, "DROP INDEX", "DROP INDEX [ByNameAt] ON [Child]", rows);
  }
  std::printf("file: %.1f MB\n", double(std::filesystem::file_size(path)) / 1e6);
  std::filesystem::remove_all(dir);
  return 0;
}
