// Read benchmark: one table of N rows (default 1,000,000), read by the
// engine's table scan, by `ferrolink-access export` and by mdbtools'
// `mdb-export`, in the same run. Prints rows/s, MB/s (of data pages) and
// peak memory; the engine's peak is sampled at 10% and at 100% of the rows
// to show that streaming keeps memory flat.
#include <sys/resource.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "big_table_writer.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakKb(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_maxrss;
}

// Current resident size in kB (from /proc; peak alone cannot show flatness
// once the generator has raised it).
long ResidentKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a program with stdout to /dev/null; returns seconds and its own peak
// memory (posix_spawn + wait4, so the bench's own memory is not counted).
double TimeCommand(const std::vector<std::string>& argv, long* peak_kb) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double t0 = Now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    return 0;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double t1 = Now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", args[0]);
  *peak_kb = usage.ru_maxrss;
  return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string sample = std::string(FERROLINK_SHARED_DATA) + "/V2000/testV2000.mdb";
  const std::string file = "/tmp/bench_accessdb_read_" + std::to_string(getpid()) + ".mdb";
  std::printf("generating %llu rows into %s ...\n", (unsigned long long)rows, file.c_str());
  // The generator runs in a child process so that its memory does not count
  // towards the peaks measured below (a spawned child starts from its parent's).
  pid_t gen = fork();
  if (gen == 0) {
    try {
      const uint64_t bytes = accessdb_bench::WriteBigTable(sample, file, rows);
      FILE* f = std::fopen((file + ".size").c_str(), "w");
      if (f) { std::fprintf(f, "%llu", (unsigned long long)bytes); std::fclose(f); }
      _exit(0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "generator: %s\n", e.what());
      _exit(1);
    }
  }
  int gen_status = 0;
  waitpid(gen, &gen_status, 0);
  if (!WIFEXITED(gen_status) || WEXITSTATUS(gen_status) != 0) return 1;
  unsigned long long data_bytes = 0;
  if (FILE* f = std::fopen((file + ".size").c_str(), "r")) {
    if (std::fscanf(f, "%llu", &data_bytes) != 1) data_bytes = 0;
    std::fclose(f);
  }
  std::remove((file + ".size").c_str());
  const double mb = double(data_bytes) / (1024.0 * 1024.0);
  std::printf("table data: %.1f MB of data pages\n\n", mb);

  // 1. The engine's scan, every value decoded.
  const long rss_before = ResidentKb();
  long rss_end = 0;
  std::string samples;
  double t0 = Now();
  uint64_t n = 0, checksum = 0;
  {
    auto db = accessdb::Database::open(file);
    auto cur = db->scan(db->table("Table1"));
    while (cur->next()) {
      const auto& row = cur->row();
      checksum += row[0].text.size() + uint64_t(row[4].integer);
      ++n;
      if (rows >= 4 && n % (rows / 4) == 0) samples += " " + std::to_string(n * 100 / rows) + "%: " + std::to_string(ResidentKb()) + " kB";
    }
    rss_end = ResidentKb();
  }
  const double engine_s = Now() - t0;
  const long rss_after = rss_end;

  // 2. The tool's CSV export, and 3. mdb-export, both to /dev/null.
  long tool_peak = 0, mdb_peak = 0;
  const double tool_s = TimeCommand({FERROLINK_ACCESS_TOOL, "export", file, "Table1"}, &tool_peak);
  const double mdb_s = TimeCommand({"mdb-export", file, "Table1"}, &mdb_peak);

  std::printf("%-34s %12s %12s %10s\n", "reader", "rows/s", "MB/s", "seconds");
  auto line = [&](const char* name, double s) {
    std::printf("%-34s %12.0f %12.1f %10.2f\n", name, double(rows) / s, mb / s, s);
  };
  line("engine scan (all values decoded)", engine_s);
  line("ferrolink-access export (CSV)", tool_s);
  line("mdb-export (CSV)", mdb_s);
  std::printf("\nspeed-up: engine scan %.1fx, ferrolink-access export %.1fx of mdb-export\n", mdb_s / engine_s,
              mdb_s / tool_s);
  std::printf("engine resident memory: before %ld kB,%s, end %ld kB (rows read %llu, checksum %llu)\n",
              rss_before, samples.c_str(), rss_after, (unsigned long long)n, (unsigned long long)checksum);
  std::printf("  (the pager caches at most 4096 pages; memory stops growing once that cache is full)\n");
  std::printf("peak memory: engine scan %ld kB (whole bench process), ferrolink-access export %ld kB, mdb-export %ld kB\n",
              PeakKb(RUSAGE_SELF), tool_peak, mdb_peak);
  std::remove(file.c_str());
  return n == rows ? 0 : 1;
}
