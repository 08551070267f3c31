// kill -9 in the middle of a run of statements on an Access 97 file (rows
// with long values chained over 2 KB pages, CREATE and DROP TABLE): the
// reopened file passes the checks, mdbtools reads it, and it holds exactly
// the statements that completed.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet3_file_fixture.h"
#include "kill_rounds.h"

namespace accessdb {
namespace {

TEST(Jet3KillDuringStatements, FilePassesChecksAndHoldsTheCompletedStatements) {
  testing::Jet3File f;
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  testing::KillPlan plan;
  plan.path = f.path();
  plan.rounds = 5;
  plan.seed = 11;
  plan.note = [](int64_t id) { return std::string(size_t(id % 4) * 1700, char('a' + id % 26)); };
  int64_t rows = 0;
  testing::KillRounds(
      plan, [&] { return f.rows("k"); }, [&] { return f.storageProblems(); }, &rows);
  std::string csv = f.mdbExport("k");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
  // A kill between a CREATE and its DROP leaves that (completed) CREATE.
  std::string tables = f.mdbTables();
  EXPECT_EQ(tables.substr(0, 2), "k\n");
  EXPECT_TRUE(tables.size() == 2 || tables.substr(2, 4) == "tmp ") << tables;
}

}  // namespace
}  // namespace accessdb
