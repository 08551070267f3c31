// kill -9 in the middle of a command-line overwrite toward Access, round
// after round: afterwards the Access file passes the checker and holds the
// table either as it was or as SQL Server has it, whole, never empty or
// half-filled; a run after the kills cleans up what they left and succeeds.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <random>

#include "tests/transfer/end_to_end_fixture.h"

namespace ferrolink::testing {
namespace {

using data::Value;

constexpr int kNewRows = 30000;  // more than one portion of the engine's bulk append

class OverwriteKill : public EndToEndFixture {
 protected:
  void SetUp() override {
    prepare("kill");
    auto c = openServer(database);
    run(*c, {"CREATE TABLE [Big] ([id] int, [note] nvarchar(40))"});
    for (int first = 0; first < kNewRows; first += 1000) {
      std::string insert = "INSERT INTO [Big] VALUES ";
      for (int id = first; id < first + 1000; ++id)
        insert += (id == first ? "(" : ",(") + std::to_string(id) + ", N'new row " + std::to_string(id) + "')";
      run(*c, {insert});
    }
    runAccess({"CREATE TABLE [Big] ([id] INT, [note] TEXT(40))", "INSERT INTO [Big] VALUES (1, 'old one')",
               "INSERT INTO [Big] VALUES (2, 'old two')"});
    pristine = dir.filePath("pristine.mdb");
    ASSERT_TRUE(QFile::copy(mdb, pristine));
    old_rows = rows();
    ASSERT_EQ(old_rows.size(), 2u);
  }

  // The command-line run, as a script would start it.
  void start(QProcess& p) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("HOME", dir.path());  // no saved login of the user is read
    e.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    p.setProcessEnvironment(e);
    const SqlServerLogin login = serverLogin(database);
    p.start(QStringLiteral(FERROLINK_BINARY_DIR "/ferrolink"),
            {"--to-access", "Big", "--overwrite", "yes", "--server", login.server, "--port", login.port, "--user",
             login.user, "--password", login.password, "--database", login.database, "--access-file", mdb});
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  Rows rows() { return readAll(*openAccess(), "SELECT * FROM [Big]"); }
  bool fileChecksClean() {
    QProcess p;
    p.start(QStringLiteral(FERROLINK_BINARY_DIR "/ferrolink-access"), {"check", mdb});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // The table as SQL Server holds it (after a run that was not killed).
  static bool IsNew(const Rows& r) {
    if (r.size() != size_t(kNewRows)) return false;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i] != std::vector<Value>{Value{int64_t(i)}, Value{"new row " + std::to_string(i)}}) return false;
    return true;
  }

  QString pristine;
  Rows old_rows;
};

TEST_F(OverwriteKill, TheTableIsOldOrNewWholeAfterEveryKill) {
  // One run to the end: how long a run takes, and that it does its work.
  QElapsedTimer clock;
  clock.start();
  {
    QProcess p;
    start(p);
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  const qint64 run_ms = clock.elapsed();
  ASSERT_TRUE(IsNew(rows()));

  std::mt19937 rng(12);
  int old_whole = 0, new_whole = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    QFile::remove(mdb);
    ASSERT_TRUE(QFile::copy(pristine, mdb));
    QProcess p;
    start(p);
    // Anywhere from the first catalog read to the last portion.
    QThread::msleep(static_cast<unsigned long>(run_ms / 10 + rng() % std::max<qint64>(1, run_ms)));
    p.kill();  // SIGKILL
    p.waitForFinished(30000);
    ASSERT_TRUE(fileChecksClean());
    const Rows got = rows();
    if (got == old_rows) ++old_whole;
    else if (IsNew(got)) ++new_whole;
    else FAIL() << "the table holds " << got.size() << " rows: neither the old table nor the new one";
  }
  std::printf("kill rounds: old table whole %d, new table whole %d\n", old_whole, new_whole);

  // A run after the last kill clears what it left and replaces the table.
  QProcess p;
  start(p);
  ASSERT_TRUE(p.waitForFinished(300000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(IsNew(rows()));
  EXPECT_EQ(mdbTables(), QStringList{"Big"});
  EXPECT_TRUE(fileChecksClean());
}

}  // namespace
}  // namespace ferrolink::testing
