// Faults below the pager: every write, sync or truncate a statement makes is
// failed in turn (an I/O error, a full disk that stays full, a short write),
// and after reopening the file holds exactly the state before the statement
// (when it reported failure) or after it (when it reported success) and is
// sound. A handle whose rollback could not put the file back refuses further
// work; a full disk and a read-only file say so.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "access_file_fixture.h"
#include "accessdb/file/fault_injection.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::EngineRows;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Every user table with its rows: what a statement is seen to have done.
std::vector<std::string> Contents(const std::string& path) {
  auto db = Database::open(path);
  std::vector<std::string> out;
  for (const auto& e : db->catalog()) {
    if (!e.isTable() || e.isSystem() || e.name.rfind("MSys", 0) == 0) continue;
    out.push_back("table " + e.name);
    for (auto& row : EngineRows(*db, e.name)) out.push_back(row);
  }
  return out;
}

struct FaultCase {
  const char* name;
  const char* statement;
};

const FaultCase kCases[] = {
    {"create", "CREATE TABLE Fresh ([A] INT, [B] TEXT(20))"},
    {"insert", "INSERT INTO Big VALUES(9999, 'late', 'x')"},
    {"select-into", "SELECT * INTO Copy FROM Big"},
    {"drop", "DROP TABLE Big"},
};

struct FaultMode {
  InjectedFault fault;
  bool sticky;
  SyncMode sync;
  const char* name;
};

const FaultMode kModes[] = {
    {InjectedFault::Io, false, SyncMode::Normal, "I/O error once"},
    {InjectedFault::NoSpace, true, SyncMode::Normal, "disk full from then on"},
    {InjectedFault::ShortWrite, false, SyncMode::Normal, "short write"},
    {InjectedFault::Io, false, SyncMode::Full, "I/O error once, synced against power cuts"},
};

class FaultBelowThePager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(file_.run({"CREATE TABLE Big ([ID] INT, [Name] TEXT(50), [Note] MEMO)"}), "");
    auto db = file_.openForWrite();
    sql::Executor ex(*db);
    std::vector<std::vector<Value>> rows(150, std::vector<Value>(3));
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i][0].setInt(int64_t(i));
      rows[i][1].setText() = "row " + std::to_string(i);
      rows[i][2].setText() = std::string(i % 9 == 0 ? 2500 : 30, char('a' + i % 26));
    }
    ex.appendRows("Big", rows);
  }
  void TearDown() override { SetPagerSpillThresholdForTesting(64u << 20); }

  // Runs `statement` in a session over `fs`; returns its error ("" when it
  // succeeded) and, in `*follow_up`, the error of a second statement on the
  // same handle.
  std::string runOver(FaultInjectionFileSystem& fs, const std::string& statement, std::string* follow_up,
                      SyncMode sync = SyncMode::Normal) {
    FileSystemOverride use(fs);
    std::string error;
    try {
      auto db = file_.openForWrite();
      db->pager().setSyncMode(sync);
      sql::Executor ex(*db);
      try {
        ex.execute(statement);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (follow_up) {
        try {
          ex.execute("CREATE TABLE After ([A] INT)");
        } catch (const std::exception& e) {
          *follow_up = e.what();
        }
      }
    } catch (const std::exception& e) {
      if (error.empty()) error = e.what();
    }
    return error;
  }

  AccessCopy file_{"templates/empty2010.accdb"};
};

TEST_F(FaultBelowThePager, EveryFailedCallLeavesTheStateBeforeOrAfterTheStatement) {
  SetPagerSpillThresholdForTesting(24 * 4096);  // long statements reach the file before they end
  const std::vector<uint8_t> before = ReadFileBytes(file_.path());
  const std::vector<std::string> before_contents = Contents(file_.path());
  size_t cases_run = 0, restored_refusals = 0;
  for (const FaultCase& c : kCases) {
    for (const FaultMode& m : kModes) {
      WriteFileBytes(file_.path(), before);
      FaultInjectionFileSystem counting;
      counting.failAt(0, InjectedFault::Io, false);
      ASSERT_EQ(runOver(counting, c.statement, nullptr, m.sync), "") << c.name;
      const uint64_t calls = counting.calls();
      const std::vector<std::string> after_contents = Contents(file_.path());
      ASSERT_NE(after_contents, before_contents) << c.name;
      for (uint64_t k = 1; k <= calls; ++k) {
        WriteFileBytes(file_.path(), before);
        std::filesystem::remove(JournalPath(file_.path()));
        FaultInjectionFileSystem fs;
        fs.failAt(k, m.fault, m.sticky);
        std::string follow_up;
        const std::string error = runOver(fs, c.statement, m.sticky ? &follow_up : nullptr, m.sync);
        ++cases_run;
        SCOPED_TRACE(std::string(c.name) + ", " + m.name + ", call " + std::to_string(k) + " of " +
                     std::to_string(calls) + ": " + error);
        ASSERT_TRUE(fs.fired());
        if (m.sticky) {
          // Nothing more can be written: the handle either refuses cleanly or
          // reports the disk, never half a statement.
          EXPECT_FALSE(follow_up.empty());
          if (follow_up.find("could not be restored") != std::string::npos) ++restored_refusals;
        }
        if (!error.empty()) {
          if (m.fault == InjectedFault::NoSpace && error.find("could not be restored") == std::string::npos) {
            EXPECT_EQ(error, "Not enough space on disk.");
          }
          { auto reopened = file_.openForWrite(); }  // recovers a statement left in the file
          ASSERT_EQ(ReadFileBytes(file_.path()), before);
        } else {
          { auto reopened = file_.openForWrite(); }
          ASSERT_EQ(Contents(file_.path()), after_contents);
          ASSERT_EQ(file_.storageProblems(), std::vector<std::string>{});
        }
      }
    }
    WriteFileBytes(file_.path(), before);
    std::filesystem::remove(JournalPath(file_.path()));
  }
  // The spilled SELECT INTO under a disk that stays full cannot be rolled
  // back in place at least once: those handles refused the next statement.
  EXPECT_GT(restored_refusals, 0u);
  EXPECT_GT(cases_run, 40u);
  std::printf("fault cases run: %zu, handles refusing after a failed rollback: %zu\n", cases_run, restored_refusals);
}

// A file system on which nothing may be written (a read-only mount, or a
// file without write permission when the tests run as root).
class ReadOnlyFileSystem final : public FileSystemWrapper {
 public:
  ReadOnlyFileSystem() : FileSystemWrapper(FileSystem::Posix()) {}
  std::unique_ptr<File> open(const std::string& path, FileAccess access, int* error) override {
    if (access == FileAccess::ReadOnly) return FileSystemWrapper::open(path, access, error);
    *error = EROFS;
    return nullptr;
  }
};

TEST_F(FaultBelowThePager, ReadOnlyFileAndFullDiskHaveTheirOwnMessages) {
  {
    ReadOnlyFileSystem read_only;
    FileSystemOverride use(read_only);
    try {
      file_.openForWrite();
      ADD_FAILURE() << "opened a read-only file for writing";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Cannot update. Database or object is read-only.");
    }
    EXPECT_EQ(file_.rows("Big").size(), 150u);  // reading still works
  }
  FaultInjectionFileSystem fs;
  fs.failAt(1, InjectedFault::NoSpace, true);
  EXPECT_EQ(runOver(fs, "INSERT INTO Big VALUES(1, 'a', 'b')", nullptr), "Not enough space on disk.");
}

}  // namespace
}  // namespace accessdb
