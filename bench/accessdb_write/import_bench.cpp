// The tool's CSV import beside the engine's in-process append, on copies of
// the Access 2010 template:
//   1. the engine's bulk append of N five-column rows in one statement,
//      in-process (the rows are built in memory, nothing is parsed);
//   2. `ferrolink-access import` of the same rows from a CSV file in the
//      export format (one statement), run as a child process: rows/s and
//      the child's peak resident memory;
//   3. the CSV file's size, to set the memory figure against.
// Besides wall time each figure is given per second of processor time
// (user + system), which a machine shared with other work does not skew.
// Each of the two is run RUNS times, each on a fresh copy; every run is
// printed, then the best and the median.
// Usage: bench_accessdb_import [ROWS] [RUNS]   (default 1 000 000 rows, 3 runs)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/executor.h"
#include "bench_files.h"

using namespace accessdb;
using bench::Clock;
using bench::CopyTemplate;
using bench::Seconds;

namespace {

double CpuSeconds(const struct rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

const char* kCreate = "CREATE TABLE `Bench`([ID] INT,[Name] TEXT,[Amount] CURRENCY,[When] DATETIME,[Flag] BIT);";

void CreateTable(const std::string& path) {
  OpenOptions o;
  o.read_write = true;
  auto db = Database::open(path, o);
  sql::Executor(*db).execute(kCreate);
}

void WriteCsv(const std::string& path, int rows) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("\"ID\",\"Name\",\"Amount\",\"When\",\"Flag\"\n", f);
  for (int i = 0; i < rows; ++i)
    std::fprintf(f, "%d,\"customer %d\",%d.2500,2024-03-01 12:%02d:00,%d\n", i, i, i % 1000, i % 60, i & 1);
  std::fclose(f);
}

// Runs the tool; returns its exit status, *seconds its wall time, *cpu its
// processor time and *peak_kb its peak resident set.
int RunImport(const std::string& db, const std::string& csv, double* seconds, double* cpu, long* peak_kb) {
  auto t = Clock::now();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execl(FERROLINK_TOOL, FERROLINK_TOOL, "import", db.c_str(), "Bench", csv.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  *seconds = Seconds(t);
  *cpu = CpuSeconds(usage);
  *peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rows per second of each run: prints the best and the median.
void PrintSummary(const char* what, std::vector<double> wall, std::vector<double> cpu) {
  if (wall.size() < 2) return;
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%s over %zu runs: best %.0f rows/s, median %.0f rows/s; per processor second best %.0f, median %.0f\n",
              what, wall.size(), wall.back(), wall[wall.size() / 2], cpu.back(), cpu[cpu.size() / 2]);
}

// The engine's bulk append of `rows` rows built in memory; rows/s of wall
// and of processor time.
void AppendInProcess(const std::string& path, int rows, double* per_wall, double* per_cpu) {
  OpenOptions o;
  o.read_write = true;
  auto db = Database::open(path, o);
  sql::Executor ex(*db);
  std::vector<Value> row(5);
  auto t = Clock::now();
  const double cpu = OwnCpuSeconds();
  sql::Executor::BulkAppend bulk(ex, "Bench");
  for (int i = 0; i < rows; ++i) {
    row[0].setInt(i);
    row[1].setText() = "customer " + std::to_string(i);
    row[2].setCurrency(int64_t(i % 1000) * 10000 + 2500);
    row[3].setDate(45352.5 + (i % 60) / 1440.0);
    row[4].setBool(i & 1);
    bulk.add(row);
  }
  bulk.commit();
  db.reset();
  const double wall = Seconds(t);
  *per_wall = rows / wall;
  *per_cpu = rows / (OwnCpuSeconds() - cpu);
  std::printf("in-process bulk append, one statement: %.0f rows/s (%d rows, %.2f s), %.0f rows per processor second\n",
              *per_wall, rows, wall, *per_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string dir = (std::filesystem::temp_directory_path() / ("fl-import-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);

  std::vector<double> append_wall, append_cpu;
  for (int run = 0; run < runs; ++run) {
    std::string a = CopyTemplate(dir, "append.accdb");
    CreateTable(a);
    double w = 0, c = 0;
    AppendInProcess(a, rows, &w, &c);
    append_wall.push_back(w);
    append_cpu.push_back(c);
  }

  const std::string csv = dir + "/rows.csv";
  WriteCsv(csv, rows);
  std::vector<double> import_wall, import_cpu;
  int status = 0;
  for (int run = 0; run < runs && status == 0; ++run) {
    std::string b = CopyTemplate(dir, "import.accdb");
    CreateTable(b);
    double seconds = 0, cpu = 0;
    long peak_kb = 0;
    status = RunImport(b, csv, &seconds, &cpu, &peak_kb);
    std::printf("ferrolink-access import of a %.1f MB CSV: %s%.0f rows/s (%.2f s), %.0f rows per processor second "
                "(%.2f s), peak memory %.1f MB\n",
                std::filesystem::file_size(csv) / 1048576.0, status == 0 ? "" : "(failed) ", rows / seconds, seconds,
                rows / cpu, cpu, peak_kb / 1024.0);
    import_wall.push_back(rows / seconds);
    import_cpu.push_back(rows / cpu);
  }
  PrintSummary("in-process bulk append", append_wall, append_cpu);
  if (status == 0) PrintSummary("ferrolink-access import", import_wall, import_cpu);
  std::filesystem::remove_all(dir);
  return status == 0 ? 0 : 1;
}
