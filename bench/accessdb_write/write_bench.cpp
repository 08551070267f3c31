// Write-half figures on a copy of the Access 2010 template:
//   1. INSERT statements per second through the SQL path (one Executor, one
//      statement per row, each atomic; the program's connection setting:
//      kill-safe, synced at close), and the same with a power-cut-safe sync
//      per statement for comparison;
//   2. bulk append rows per second of a five-column row into a new table,
//      one atomic statement per batch of 50 000 rows;
//   3. beside them, mdbtools where it can do the same work (Debian's
//      mdbtools 1.0 has no mdb-import: it reads only), so its read speed of
//      the table just written is shown as a yardstick.
// Usage: bench_accessdb_write [INSERTS] [BULK_ROWS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/executor.h"
#include "bench_files.h"

using namespace accessdb;
using bench::Clock;
using bench::CopyTemplate;
using bench::Seconds;

namespace {

std::unique_ptr<Database> OpenRw(const std::string& path) {
  OpenOptions o;
  o.read_write = true;
  return Database::open(path, o);
}

const char* kCreate = "CREATE TABLE `Bench`([ID] INT,[Name] TEXT,[Amount] CURRENCY,[When] DATETIME,[Flag] BIT);";

double InsertRate(const std::string& path, int n, SyncMode mode) {
  auto db = OpenRw(path);
  db->pager().setSyncMode(mode);
  sql::Executor ex(*db);
  ex.execute(kCreate);
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    ex.execute("INSERT INTO [Bench] VALUES('" + std::to_string(i) + "', 'customer " + std::to_string(i) +
               "', '" + std::to_string(i % 1000) + ".25', '2024-03-01 12:00:00', 1)");
  }
  double s = Seconds(t);
  db.reset();  // includes the final sync
  return n / s;
}

}  // namespace

int main(int argc, char** argv) {
  const int inserts = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int bulk_rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
  std::string dir = (std::filesystem::temp_directory_path() / "fl-write-bench").string();
  std::filesystem::create_directories(dir);

  std::string a = CopyTemplate(dir, "inserts.accdb");
  std::printf("INSERT through the SQL path (sync at close): %.0f statements/s (%d statements)\n",
              InsertRate(a, inserts, SyncMode::Normal), inserts);
  std::string b = CopyTemplate(dir, "inserts_full.accdb");
  int full_n = std::min(inserts, 300);
  std::printf("INSERT through the SQL path (fsync per statement): %.0f statements/s (%d statements)\n",
              InsertRate(b, full_n, SyncMode::Full), full_n);

  std::string c = CopyTemplate(dir, "bulk.accdb");
  {
    auto db = OpenRw(c);
    sql::Executor ex(*db);
    ex.execute(kCreate);
    std::vector<Value> row(5);
    auto t = Clock::now();
    int done = 0;
    while (done < bulk_rows) {
      sql::Executor::BulkAppend bulk(ex, "Bench");
      for (int k = 0; k < 50000 && done < bulk_rows; ++k, ++done) {
        row[0].setInt(done);
        row[1].setText() = "customer " + std::to_string(done);
        row[2].setCurrency(int64_t(done % 1000) * 10000 + 2500);
        row[3].setDate(45352.5);
        row[4].setBool(done & 1);
        bulk.add(row);
      }
      bulk.commit();
    }
    double s = Seconds(t);
    db.reset();
    std::printf("bulk append, five-column rows into a new table: %.0f rows/s (%d rows, %.1f MB file)\n",
                bulk_rows / s, bulk_rows, std::filesystem::file_size(c) / 1048576.0);
  }
  auto t = Clock::now();
  std::string cmd = "mdb-export '" + c + "' Bench > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  std::printf("mdbtools: no mdb-import in this mdbtools (read-only); mdb-export of that table: %s%.0f rows/s\n",
              rc == 0 ? "" : "(failed) ", bulk_rows / Seconds(t));
  std::filesystem::remove_all(dir);
  return 0;
}
