// The whole SQL path on password-protected .accdb files (RC4 CryptoAPI and
// agile AES): create, insert (a memo over a page), select into, rename and
// drop; the file reopens with its password and passes the checks, refuses a
// wrong one with Access's text, keeps nothing in the clear, and an
// interrupted statement is rolled back from the journal at the next open.
// mdbtools cannot decrypt these files, so it reads the copy that the
// independent script decrypts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "encrypted_files.h"

namespace accessdb {
namespace {

using testing::DecryptIndependently;
using testing::EncryptedAccdb;
using testing::FileHoldsText;
using testing::Lines;
using testing::Quote;
using testing::ReadFileBytes;
using testing::RunTool;
using testing::Scheme;
using testing::SchemeName;

const std::string kMarker = "WPLM-sql-marker-";

std::string Memo(int seed) {
  std::string s;
  for (int i = 0; s.size() < 6000; ++i) s += kMarker + std::to_string(seed) + "." + std::to_string(i) + " ";
  return s;
}

std::string OpenError(const std::string& path, const std::string& password) {
  try {
    OpenOptions o;
    o.password = password;
    Database::open(path, o);
  } catch (const AccessError& e) {
    return e.what();
  }
  return "";
}

TEST(EncryptedAccdbSql, CreateInsertCopyRenameDropReopenWithThePassword) {
  for (const char* name : {"templates/empty2007.accdb", "templates/empty2010.accdb"}) {
    for (Scheme scheme : {Scheme::Rc4CryptoApi, Scheme::Agile}) {
      SCOPED_TRACE(std::string(name) + " " + SchemeName(scheme));
      EncryptedAccdb f(name, scheme, "s3cr3t Ω");
      ASSERT_EQ(f.run({"CREATE TABLE `Orders 2` ([id] COUNTER, [name] VARCHAR(40), [qty] SMALLINT, [price] CURRENCY, "
                       "[ok] YESNO, [at] DATETIME, [note] MEMO, [ratio] DOUBLE)",
                       "INSERT INTO [Orders 2] VALUES(NULL, '" + kMarker + "a', '3', '9.99', '1', "
                       "'2020-01-02 03:04:05', '" + Memo(1) + "', '0.5')",
                       "INSERT INTO [Orders 2] VALUES(NULL, 'Привет', '-7', '0', '0', NULL, NULL, NULL)",
                       "SELECT a1.* INTO `Orders Copy` FROM `Orders 2` AS a1",
                       "CREATE TABLE [Scratch] ([x] TEXT)", "INSERT INTO [Scratch] VALUES('" + Memo(2).substr(0, 200) + "')",
                       "DROP TABLE [Scratch]"}),
                "");
      {
        auto db = f.open(true);
        sql::Executor ex(*db);
        ex.rename("Orders Copy", "Orders Renamed");
        EXPECT_TRUE(ex.tableExists("Orders Renamed"));
        EXPECT_FALSE(ex.tableExists("Orders Copy"));
        EXPECT_FALSE(ex.tableExists("Scratch"));
      }

      // Reopened by the engine with the password.
      const auto rows = f.rows("Orders 2");
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_TRUE(rows[0] == "1|" + kMarker + "a|3|9.9900|1|2020-01-02 03:04:05|" + Memo(1) + "|0.5")
          << rows[0].substr(0, 120);
      EXPECT_EQ(rows[1], "2|Привет|-7|0.0000|0|NULL|NULL|NULL");
      EXPECT_EQ(f.rows("Orders Renamed"), rows);
      EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
      int status = -1;
      std::string checked = f.toolCheck(&status);
      EXPECT_EQ(status, 0) << checked;
      EXPECT_NE(checked.find("0 problem(s)"), std::string::npos) << checked;

      // Still protected: no text in the clear, a wrong password refused.
      EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
      EXPECT_FALSE(FileHoldsText(f.path(), "Orders Renamed"));
      for (const char* wrong : {"", "s3cr3t", "S3CR3T Ω"}) EXPECT_EQ(OpenError(f.path(), wrong), "Not a valid password.");
      checked = RunTool("--password wrong check " + Quote(f.path()), &status);
      EXPECT_NE(status, 0);
      EXPECT_NE(checked.find("Not a valid password."), std::string::npos) << checked;

      // mdbtools reads the independently decrypted copy.
      const std::string plain = f.path() + ".plain";
      std::string err;
      ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;
      const auto tables = Lines(testing::Run("mdb-tables -1 " + Quote(plain)));
      EXPECT_EQ(tables, (std::vector<std::string>{"Orders 2", "Orders Renamed"}));
      const std::string csv = testing::Run("mdb-export " + Quote(plain) + " " + Quote("Orders Renamed") + " 2>&1");
      EXPECT_NE(csv.find(Memo(1)), std::string::npos) << csv.substr(0, 300);
      EXPECT_NE(csv.find("\"Привет\",-7,0.0000,0,,,"), std::string::npos) << csv.substr(0, 300);
    }
  }
}

TEST(EncryptedAccdbSql, FortyBitRc4FileTakesWrites) {
  EncryptedAccdb f("templates/empty2010.accdb", Scheme::Rc4CryptoApi40, "x");
  ASSERT_EQ(f.run({"CREATE TABLE t ([a] LONG, [b] LONGTEXT)", "INSERT INTO t VALUES('1', '" + Memo(3) + "')"}), "");
  EXPECT_TRUE(f.rows("t") == std::vector<std::string>{"1|" + Memo(3)});
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
  EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
}

TEST(EncryptedAccdbSql, ToolImportsThousandsOfRowsIntoAnEncryptedFile) {
  // The bulk path fills hundreds of new pages in one statement; every one
  // must reach the disk encrypted and decrypt independently.
  EncryptedAccdb f("templates/empty2019.accdb", Scheme::Agile, "bulk");
  ASSERT_EQ(f.run({"CREATE TABLE [Bulk] ([id] LONG, [label] TEXT(80), [amount] DOUBLE)"}), "");
  const std::string csv_path = f.path() + ".csv";
  {
    std::string csv = "\"id\",\"label\",\"amount\"\n";
    for (int i = 0; i < 20000; ++i)
      csv += std::to_string(i) + ",\"" + kMarker + std::to_string(i) + "\"," + std::to_string(i) + ".25\n";
    testing::WriteFileBytes(csv_path, std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  int status = -1;
  const std::string out =
      RunTool("--password bulk import " + Quote(f.path()) + " Bulk " + Quote(csv_path), &status);
  ASSERT_EQ(status, 0) << out;
  const auto rows = f.rows("Bulk");
  ASSERT_EQ(rows.size(), 20000u);
  EXPECT_EQ(rows[12345], "12345|" + kMarker + "12345|12345.25");
  EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
  std::string checked = f.toolCheck(&status);
  EXPECT_EQ(status, 0) << checked;

  const std::string plain = f.path() + ".plain";
  std::string err;
  ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;
  const auto exported = Lines(testing::Run("mdb-export " + Quote(plain) + " Bulk"));
  ASSERT_EQ(exported.size(), 20001u);
  EXPECT_EQ(exported[12346], "12345,\"" + kMarker + "12345\",12345.25");
}

// A child process runs a statement large enough to spill pages into the
// file before its end, then dies without committing; with `report_fd` it
// first says so and waits, holding the file, until it is killed.
[[noreturn]] void DieInsideALargeStatement(const std::string& path, const std::string& password, int report_fd = -1) {
  try {
    SetPagerSpillThresholdForTesting(128 << 10);
    OpenOptions o;
    o.password = password;
    o.read_write = true;
    auto db = Database::open(path, o);
    sql::Executor ex(*db);
    sql::Executor::BulkAppend bulk(ex, "log");
    for (int i = 0; i < 400; ++i) {
      std::vector<Value> row(2);
      row[0].setInt(1000 + i);
      row[1].setText() = Memo(i);
      bulk.add(row);
    }
    if (report_fd >= 0) {
      const char done = 1;
      if (::write(report_fd, &done, 1) != 1) _exit(3);
      for (;;) ::pause();
    }
    _exit(0);  // no commit, no destructors: as if killed
  } catch (...) {
    _exit(2);
  }
}

TEST(EncryptedAccdbSql, InterruptedStatementIsRolledBackFromTheJournal) {
  for (Scheme scheme : {Scheme::Rc4CryptoApi, Scheme::Agile}) {
    SCOPED_TRACE(SchemeName(scheme));
    EncryptedAccdb f("templates/empty2010.accdb", scheme, "journal");
    ASSERT_EQ(f.run({"CREATE TABLE [log] ([n] LONG, [text] MEMO)", "INSERT INTO [log] VALUES('1', 'kept')"}), "");
    const auto before = ReadFileBytes(f.path());

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) DieInsideALargeStatement(f.path(), f.password());
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The statement reached the file in part (encrypted) and left its journal.
    ASSERT_TRUE(std::filesystem::exists(JournalPath(f.path())));
    EXPECT_NE(ReadFileBytes(f.path()), before);
    EXPECT_FALSE(FileHoldsText(f.path(), kMarker));

    // Opening for writing plays the journal back: the file is byte for byte
    // what it was, and reads and checks clean with the password.
    f.open(true).reset();
    EXPECT_FALSE(std::filesystem::exists(JournalPath(f.path())));
    EXPECT_EQ(ReadFileBytes(f.path()), before);
    EXPECT_EQ(f.rows("log"), std::vector<std::string>{"1|kept"});
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
    ASSERT_EQ(f.run({"INSERT INTO [log] VALUES('2', 'after')"}), "");
    EXPECT_EQ(f.rows("log"), (std::vector<std::string>{"1|kept", "2|after"}));
  }
}

TEST(EncryptedAccdbSql, ReaderSeesTheFileAsBeforeAStatementInProgress) {
  // While a writer holds part of a statement in the file, a reader decrypts
  // the journalled originals in place of the pages the writer changed.
  EncryptedAccdb f("templates/empty2007.accdb", Scheme::Agile, "reader");
  ASSERT_EQ(f.run({"CREATE TABLE [log] ([n] LONG, [text] MEMO)", "INSERT INTO [log] VALUES('1', 'kept')"}), "");
  const auto before = ReadFileBytes(f.path());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    DieInsideALargeStatement(f.path(), f.password(), fds[1]);
  }
  ::close(fds[1]);
  char done = 0;
  const bool spilled = ::read(fds[0], &done, 1) == 1;
  ::close(fds[0]);
  if (spilled) {
    EXPECT_NE(ReadFileBytes(f.path()), before);
    EXPECT_EQ(f.rows("log"), std::vector<std::string>{"1|kept"});
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
    EXPECT_EQ(OpenError(f.path(), "wrong"), "Not a valid password.");
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(spilled) << "the writer did not get as far as spilling";
  f.open(true).reset();
  EXPECT_EQ(ReadFileBytes(f.path()), before);
}

}  // namespace
}  // namespace accessdb
