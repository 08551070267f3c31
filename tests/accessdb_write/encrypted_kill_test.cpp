// kill -9 in the middle of a run of statements on encrypted files (an
// agile-encrypted .accdb and an encoded Jet 4 .mdb): after recovery the file
// passes the checks, holds exactly the statements that completed, and its
// pages still decrypt independently (msoffcrypto for the .accdb, mdbtools
// for the .mdb).
#include <gtest/gtest.h>

#include "encrypted_files.h"
#include "kill_rounds.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::DecryptIndependently;
using testing::EncodeJetFile;
using testing::EncryptedAccdb;
using testing::Quote;
using testing::Lines;
using testing::Scheme;

// Kills a writer eight times; `rows` reads the table, `problems` checks.
template <typename Rows, typename Problems>
void KillRounds(const std::string& path, const std::string& password, Rows rows, Problems problems) {
  testing::KillPlan plan;
  plan.path = path;
  plan.password = password;
  plan.rounds = 8;
  plan.seed = 11;
  plan.max_pause_us = 15000;
  plan.note = [](int64_t id) { return std::string(size_t(id % 4) * 1800, char('a' + id % 26)); };
  int64_t done = 0;
  testing::KillRounds(plan, rows, problems, &done);
  EXPECT_GT(done, 0);
}

TEST(EncryptedKill, AgileAccdbHoldsExactlyTheCompletedStatements) {
  EncryptedAccdb f("templates/empty2016.accdb", Scheme::Agile, "kill -9");
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  KillRounds(
      f.path(), f.password(), [&] { return f.rows("k"); }, [&] { return f.storageProblems(); });
  const std::string plain = f.path() + ".plain";
  std::string err;
  ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;
  const size_t lines = Lines(testing::Run("mdb-export " + Quote(plain) + " k")).size();
  EXPECT_EQ(lines, f.rows("k").size() + 1);
}

TEST(EncryptedKill, EncodedJet4HoldsExactlyTheCompletedStatements) {
  AccessCopy f("templates/empty2000.mdb");
  EncodeJetFile(f.path(), 0x0BADC0DE);
  ASSERT_EQ(f.run({"CREATE TABLE k ([id] INT, [note] MEMO)"}), "");
  KillRounds(
      f.path(), "", [&] { return f.rows("k"); }, [&] { return f.storageProblems(); });
  EXPECT_EQ(Lines(f.mdbExport("k")).size(), f.rows("k").size() + 1);
}

}  // namespace
}  // namespace accessdb
