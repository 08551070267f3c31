// A reader while another process writes: every read sees the last committed
// state (the table it reads whole, the tables list one of the states the
// writer passes through) or says the file is locked, never that the file is
// not a database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "access_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;

TEST(ReaderDuringWrite, SeesTheLastCommittedStateOrALockedMessage) {
  AccessCopy f("templates/empty2010.accdb");
  {
    auto db = f.openForWrite();
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE Big ([ID] INT, [Name] TEXT(50), [Note] MEMO)");
    std::vector<std::vector<Value>> rows(4000, std::vector<Value>(3));
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i][0].setInt(int64_t(i));
      rows[i][1].setText() = "row " + std::to_string(i);
      rows[i][2].setText() = std::string(i % 5 == 0 ? 1500 : 50, char('a' + i % 26));
    }
    ex.appendRows("Big", rows);
  }
  SetPagerSpillThresholdForTesting(32 * 4096);  // the writer's statements reach the file in parts
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int round = 0; round < 200; ++round) {
      try {
        auto db = f.openForWrite();
        sql::Executor ex(*db);
        ex.execute("SELECT * INTO Copy FROM Big");
        ex.execute("INSERT INTO Copy VALUES(-1, 'extra', 'x')");
        ex.execute("DROP TABLE Copy");
      } catch (const std::exception&) {
      }
      ::usleep(20000);  // a pause between transfers, as a user's program makes
    }
    ::_exit(0);
  }
  SetPagerSpillThresholdForTesting(64u << 20);
  size_t reads = 0, complete = 0, locked = 0;
  for (; reads < 60; ++reads) {
    try {
      auto db = f.openForRead();
      size_t copy_rows = 0;
      bool has_copy = db->findObject("Copy") != nullptr;
      if (has_copy) copy_rows = testing::EngineRows(*db, "Copy").size();
      EXPECT_EQ(testing::EngineRows(*db, "Big").size(), 4000u);
      if (has_copy) {
        EXPECT_TRUE(copy_rows == 4000 || copy_rows == 4001) << copy_rows;
      }
      ++complete;
    } catch (const AccessError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("currently locked"), std::string::npos) << what;
      ++locked;
    }
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  std::printf("reads during writes: %zu, complete: %zu, locked: %zu\n", reads, complete, locked);
  EXPECT_GT(complete, 0u);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace accessdb
