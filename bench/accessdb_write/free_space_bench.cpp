// Free-space figures on a copy of the Access 2010 template: a table of about
// 15 MB (ROWS rows of five columns, one of them a memo) is copied with
// SELECT ... INTO and the copy dropped, ROUNDS times; the file size after
// each round is printed with its growth over the first round, which should
// stay within 10% when dropped tables' pages are handed out again; then the
// file is compacted and its size before and after printed. With FILLER_MB,
// a table of about that size is written first, so that the rounds run past
// what page 1's inline free-space map reaches (about 125 MB) and the freed
// pages must be kept in a reference map.
// Usage: bench_accessdb_free_space [ROWS] [ROUNDS] [FILLER_MB]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/executor.h"
#include "accessdb/write/compactor.h"

using namespace accessdb;

int main(int argc, char** argv) {
  const size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const size_t filler_mb = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ferrolink-free-space-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "free_space.accdb").string();
  std::filesystem::copy_file(std::string(FERROLINK_SHARED_DATA) + "/templates/empty2010.accdb", path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  OpenOptions o;
  o.read_write = true;
  {
    auto db = Database::open(path, o);
    sql::Executor ex(*db);
    if (filler_mb) {  // 1 000-byte rows
      ex.execute("CREATE TABLE Filler ([ID] INT, [Text] MEMO)");
      std::vector<std::vector<Value>> batch;
      for (size_t i = 0; i < filler_mb * 1000; ++i) {
        std::vector<Value> r(2);
        r[0].setInt(int64_t(i));
        r[1].setText() = std::string(990, char('a' + i % 26));
        batch.push_back(std::move(r));
        if (batch.size() == 20000) ex.appendRows("Filler", batch), batch.clear();
      }
      if (!batch.empty()) ex.appendRows("Filler", batch);
    }
    ex.execute("CREATE TABLE Big ([ID] INT, [Name] TEXT(50), [Amount] DOUBLE, [Stamp] DATETIME, [Note] MEMO)");
    std::vector<std::vector<Value>> batch;
    for (size_t i = 0; i < rows; ++i) {
      std::vector<Value> r(5);
      r[0].setInt(int64_t(i));
      r[1].setText() = "customer " + std::to_string(i);
      r[2].setDouble(double(i) * 1.25);
      r[3].setDate(45000.0 + double(i % 1000));
      r[4].setText() = std::string(i % 10 == 0 ? 1200 : 60, char('a' + i % 26));
      batch.push_back(std::move(r));
      if (batch.size() == 50000) ex.appendRows("Big", batch), batch.clear();
    }
    if (!batch.empty()) ex.appendRows("Big", batch);
  }
  const auto base = std::filesystem::file_size(path);
  std::printf("table Big: %zu rows%s, file %.1f MB before the first round\n", rows,
              filler_mb ? (" after a " + std::to_string(filler_mb) + " MB table").c_str() : "", double(base) / 1e6);
  uintmax_t first = 0;
  for (int round = 1; round <= rounds; ++round) {
    {
      auto db = Database::open(path, o);
      sql::Executor ex(*db);
      ex.execute("SELECT * INTO Copy FROM Big");
      ex.execute("DROP TABLE Copy");
    }
    const auto size = std::filesystem::file_size(path);
    if (round == 1) first = size;
    std::printf("round %d (SELECT INTO + DROP): %.1f MB, %+.1f%% over round 1\n", round, double(size) / 1e6,
                100.0 * (double(size) - double(first)) / double(first));
  }
  const auto compacted = write::CompactFile(path, "");
  std::printf("compact: %.1f MB -> %.1f MB\n", double(compacted.size_before) / 1e6, double(compacted.size_after) / 1e6);
  std::filesystem::remove_all(dir);
  return 0;
}
