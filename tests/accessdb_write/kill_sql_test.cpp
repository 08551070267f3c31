// kill -9 in the middle of a long run of SQL statements (INSERTs with long
// values, CREATE and DROP TABLE): the reopened file passes the storage and
// index checks and holds exactly the statements that completed.
#include <gtest/gtest.h>

#include "access_file_fixture.h"
#include "kill_rounds.h"

namespace accessdb {
namespace {

using testing::AccessCopy;

TEST(KillDuringStatements, FilePassesChecksAndHoldsTheCompletedStatements) {
  for (const char* name : {"templates/empty2000.mdb", "templates/empty2016.accdb"}) {
    SCOPED_TRACE(name);
    AccessCopy f(name);
    ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
    testing::KillPlan plan;
    plan.path = f.path();
    plan.ddl_every = 25;
    plan.note = [](int64_t id) { return std::string(size_t(id % 5) * 1500, char('a' + id % 26)); };
    int64_t rows = 0;
    testing::KillRounds(
        plan, [&] { return f.rows("k"); }, [&] { return f.storageProblems(); }, &rows);
  }
}

}  // namespace
}  // namespace accessdb
