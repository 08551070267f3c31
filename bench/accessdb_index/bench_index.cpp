// Index maintenance speed: rows filed per second in the four indexes of
// Table1 of indexTestV2000.mdb (primary key, id, two foreign keys), with
// keys in ascending order (an AutoNumber table) and scattered, each run one
// statement through the pager; then the index check's entries per second.
// CPU seconds are printed beside wall seconds: the machine is shared.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_check.h"
#include "accessdb/index/index_maintenance.h"

namespace {

using namespace accessdb;

class AppendingAllocator final : public IndexPageAllocator {
 public:
  explicit AppendingAllocator(Pager& pager) : pager_(pager) {}
  uint32_t allocateIndexPage(const TableDef&, const RealIndexDef&) override { return pager_.appendPage(); }
  void releaseIndexPage(const TableDef&, const RealIndexDef&, uint32_t) override {}

 private:
  Pager& pager_;
};

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double cpuSeconds() const { return double(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

void Run(const std::string& source, const std::string& copy, int rows, bool ascending) {
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto db = Database::open(copy, {"", true});
  db->pager().setSyncMode(SyncMode::Normal);
  auto table = db->table("Table1");
  AppendingAllocator allocator(db->pager());
  Clock clock;
  {
    IndexMaintainer indexes(db->format(), db->pager(), allocator);
    db->pager().begin();
    std::vector<Value> row(table->columns.size());
    for (int i = 0; i < rows; ++i) {
      int64_t id = ascending ? 100000 + i : 100000 + (int64_t(i) * 7919) % 1000003;
      for (size_t c = 0; c < row.size(); ++c) {
        if (table->columns[c].name == "data") {
          row[c].setText() = "row text " + std::to_string(id);
        } else {
          row[c].setInt(table->columns[c].name == "id" ? id : id % 13);
        }
      }
      indexes.addRow(*table, row, {uint32_t(10000 + i / 100), uint8_t(i % 100)});
    }
    indexes.flush();
    db->pager().commit();
  }
  std::printf("%d rows in %zu indexes, %s keys: %.0f rows/s (%.2f s wall, %.2f s CPU)\n", rows,
              table->real_indexes.size(), ascending ? "ascending" : "scattered", rows / clock.wallSeconds(),
              clock.wallSeconds(), clock.cpuSeconds());
  db.reset();
  auto reader = Database::open(copy);
  Clock check_clock;
  IndexCheckResult result = CheckAllIndexes(*reader);
  std::printf("  check: %zu entries in %zu indexes, %.0f entries/s (%.2f s CPU)\n", result.entries_checked,
              result.indexes_checked, result.entries_checked / check_clock.wallSeconds(),
              check_clock.cpuSeconds());
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string source = std::string(FERROLINK_SHARED_DATA) + "/V2000/indexTestV2000.mdb";
  std::string copy = (std::filesystem::temp_directory_path() / ("bench_index_" + std::to_string(getpid()) + ".mdb")).string();
  try {
    Run(source, copy, rows, true);
    Run(source, copy, rows, false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_accessdb_index: %s\n", e.what());
    std::filesystem::remove(copy);
    return 1;
  }
  std::filesystem::remove(copy);
  std::filesystem::remove(JournalPath(copy));
  return 0;
}
