// Password-protected .accdb files checked by an independent implementation:
// after the tool has written to an encrypted file, a Python script decrypts
// every page with msoffcrypto-tool's primitives (tests/crypto_check). Each
// page it gets must equal the plain page our engine reads, and the
// decrypted file must read in mdbtools with the rows the tool inserted.
// The other way round, files that Python encrypted from the format facts
// (our code took no part) must open, read and take writes in the engine:
// agile, RC4 CryptoAPI, and the standard AES scheme both as Access writes it
// (AES provider) and as ECMA-376 describes it.
#include <gtest/gtest.h>

#include "encrypted_files.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::DecryptIndependently;
using testing::EncryptedAccdb;
using testing::FileHoldsText;
using testing::Lines;
using testing::Quote;
using testing::ReadFileBytes;
using testing::Run;

std::string Shell(const std::string& command, int* status = nullptr) { return Run(command, status); }
using testing::RunTool;
using testing::Scheme;
using testing::SchemeName;

const std::string kMarker = "JVKQ-office-marker-";

std::string LongNote() {
  std::string s;
  for (int i = 0; s.size() < 7000; ++i) s += kMarker + std::to_string(i) + ";";
  return s;
}

std::vector<std::string> Statements() {
  return {"CREATE TABLE [Kunden Ü] ([id] LONG, [name] VARCHAR(80), [seit] DATETIME, [note] LONGTEXT)",
          "INSERT INTO [Kunden Ü] VALUES('1', '" + kMarker + "eins', '2023-07-01 08:30:00', '" + LongNote() + "')",
          "INSERT INTO [Kunden Ü] VALUES('2', 'Ζήτα " + kMarker + "', NULL, 'kurz')",
          "SELECT a1.* INTO `Kopie` FROM `Kunden Ü` AS a1"};
}

void WriteThroughTool(EncryptedAccdb& f) {
  const std::string pw = "--password " + Quote(f.password()) + " ";
  for (const std::string& statement : Statements()) {
    int status = -1;
    const std::string out = RunTool(pw + "sql " + Quote(f.path()) + " " + Quote(statement), &status);
    ASSERT_EQ(status, 0) << statement.substr(0, 80) << ": " << out;
  }
}

TEST(EncryptedAccdbIndependentCheck, PagesTheToolWroteDecryptWithMsoffcryptoToTheEnginesPlainPages) {
  const std::pair<const char*, Scheme> cases[] = {
      {"templates/empty2007.accdb", Scheme::Rc4CryptoApi}, {"templates/empty2007.accdb", Scheme::Agile},
      {"templates/empty2010.accdb", Scheme::Rc4CryptoApi40}, {"templates/empty2010.accdb", Scheme::Agile},
      {"V2010/testV2010.accdb", Scheme::Rc4CryptoApi}};
  for (const auto& [name, scheme] : cases) {
    {
      SCOPED_TRACE(std::string(name) + " " + SchemeName(scheme));
      EncryptedAccdb f(name, scheme, "Pässwort ü1");
      WriteThroughTool(f);
      EXPECT_FALSE(FileHoldsText(f.path(), kMarker));

      const std::string plain = f.path() + ".plain";
      std::string err;
      ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;

      // Page by page: what the independent decryption gives is what our
      // engine reads through its codec.
      const auto decrypted = ReadFileBytes(plain);
      auto db = f.open();
      auto& pager = db->pager();
      ASSERT_EQ(decrypted.size(), size_t(pager.pageCount()) * 4096);
      size_t differing = 0;
      for (uint32_t n = 1; n < pager.pageCount(); ++n)
        if (!std::equal(decrypted.begin() + size_t(n) * 4096, decrypted.begin() + size_t(n + 1) * 4096, pager.page(n)))
          ++differing;
      EXPECT_EQ(differing, 0u) << "of " << pager.pageCount() << " pages";
      db.reset();

      // The decrypted file is a plain database that mdbtools reads with the
      // rows the tool inserted, and that our engine checks clean.
      const auto tables = Lines(Shell("mdb-tables -1 " + Quote(plain)));
      EXPECT_NE(std::find(tables.begin(), tables.end(), "Kunden Ü"), tables.end());
      EXPECT_NE(std::find(tables.begin(), tables.end(), "Kopie"), tables.end());
      int status = -1;
      const std::string csv = Shell("mdb-export " + Quote(plain) + " " + Quote("Kunden Ü") + " 2>&1", &status);
      EXPECT_EQ(status, 0);
      EXPECT_NE(csv.find("1,\"" + kMarker + "eins\",\"07/01/23 08:30:00\",\"" + LongNote() + "\"\n"),
                std::string::npos)
          << csv.substr(0, 300);
      EXPECT_NE(csv.find("2,\"Ζήτα " + kMarker + "\",,\"kurz\"\n"), std::string::npos) << csv.substr(0, 300);
      EXPECT_EQ(Shell("mdb-export " + Quote(plain) + " Kopie 2>&1"), csv);
      const std::string checked = RunTool("check " + Quote(plain), &status);
      EXPECT_EQ(status, 0) << checked;
      EXPECT_TRUE(FileHoldsText(plain, kMarker));
    }
  }
}

// Every row of every user table, as our engine reads them.
std::vector<std::string> AllRows(Database& db) {
  std::vector<std::string> out;
  for (const auto& e : db.catalog()) {
    if (!e.isTable() || e.name.rfind("MSys", 0) == 0) continue;
    auto cur = db.scan(db.table(e.name));
    while (cur->next()) {
      std::string line = e.name;
      for (const auto& v : cur->row()) line += "|" + (v.isNull() ? std::string("NULL") : FormatValue(v));
      out.push_back(line);
    }
  }
  return out;
}

TEST(EncryptedAccdbIndependentCheck, FilesEncryptedWithoutOurCodeOpenReadAndTakeWrites) {
  auto plain_db = Database::open(testing::SharedFile("V2010/testV2010.accdb"));
  const auto expected = AllRows(*plain_db);
  ASSERT_FALSE(expected.empty());
  for (const char* scheme :
       {"agile", "agile-sha1-aes128", "agile-spaced", "rc4", "rc4-40", "rc4-size0", "standard", "standard-aes128",
        "ecma-standard", "ecma-standard-aes256"}) {
    SCOPED_TRACE(scheme);
    std::string err;
    EncryptedAccdb f("V2010/testV2010.accdb", scheme, "Kennwort ß", &err);
    ASSERT_EQ(err, "");
    {
      auto db = f.open();
      EXPECT_TRUE(db->format().office_encrypted);
      EXPECT_EQ(AllRows(*db), expected);
    }
    try {
      OpenOptions o;
      o.password = "Kennwort";
      Database::open(f.path(), o);
      ADD_FAILURE() << "opened with a wrong password";
    } catch (const AccessError& e) {
      EXPECT_STREQ(e.what(), "Not a valid password.");
    }
    ASSERT_EQ(f.run(Statements()), "");
    EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});
    EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
    const std::string plain = f.path() + ".plain";
    ASSERT_EQ(DecryptIndependently(f.path(), f.password(), plain, &err), 0) << err;
    const std::string csv = Shell("mdb-export " + Quote(plain) + " Kopie 2>&1");
    EXPECT_NE(csv.find(LongNote()), std::string::npos) << csv.substr(0, 300);
    EXPECT_NE(Shell("mdb-export " + Quote(plain) + " Table1 2>&1").find(','), std::string::npos);
  }
}

TEST(EncryptedAccdbIndependentCheck, AccessAesProviderFileOpensReadsAndTakesWrites) {
  // Encrypted by Access itself through the AES provider: CryptoAPI flags
  // without the AES flag, AES-256, the password hash not spun. Our pages
  // must equal the independent decryption before and after our writes.
  AccessCopy copy("encrypted/aes-provider-2007.accdb");
  const std::string pw = "--password password ";
  int status = -1;
  EXPECT_EQ(RunTool(pw + "export " + Quote(copy.path()) + " Table_One", &status), "\"ID\",\"Field1\"\n1,\"test\"\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunTool("--password Password tables " + Quote(copy.path()), &status),
            "ferrolink-access: Not a valid password.\n");
  EXPECT_NE(status, 0);
  for (bool written : {false, true}) {
    SCOPED_TRACE(written ? "after writes" : "as Access left it");
    if (written) {
      for (const std::string& statement : Statements()) {
        const std::string out = RunTool(pw + "sql " + Quote(copy.path()) + " " + Quote(statement), &status);
        ASSERT_EQ(status, 0) << statement.substr(0, 80) << ": " << out;
      }
      RunTool(pw + "sql " + Quote(copy.path()) + " " + Quote("INSERT INTO Table_One (ID, Field1) VALUES (2, 'zwei')"),
              &status);
      ASSERT_EQ(status, 0);
      EXPECT_FALSE(FileHoldsText(copy.path(), kMarker));
    }
    const std::string plain = copy.path() + ".plain";
    std::string err;
    ASSERT_EQ(DecryptIndependently(copy.path(), "password", plain, &err), 0) << err;
    EXPECT_EQ(DecryptIndependently(copy.path(), "Password", plain + "2", &err), 2) << err;
    const auto decrypted = ReadFileBytes(plain);
    OpenOptions o;
    o.password = "password";
    auto db = Database::open(copy.path(), o);
    ASSERT_EQ(decrypted.size(), size_t(db->pager().pageCount()) * 4096);
    size_t differing = 0;
    for (uint32_t n = 1; n < db->pager().pageCount(); ++n)
      if (!std::equal(decrypted.begin() + size_t(n) * 4096, decrypted.begin() + size_t(n + 1) * 4096,
                      db->pager().page(n)))
        ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(Shell("mdb-export " + Quote(plain) + " Table_One 2>&1"),
              written ? "ID,Field1\n1,\"test\"\n2,\"zwei\"\n" : "ID,Field1\n1,\"test\"\n");
    EXPECT_EQ(RunTool(pw + "check " + Quote(copy.path()), &status).find("0 problem(s)") != std::string::npos, true);
    EXPECT_EQ(status, 0);
  }
}

TEST(EncryptedAccdbIndependentCheck, EveryPasswordProtectionDrawsFreshSaltsAndKeys) {
  // Two protections with the same password share no salt, verifier or key
  // material: only the fixed parts of the block (the first 150 bytes for
  // RC4 CryptoAPI, the XML around the values for agile) are alike.
  const auto a = NewRc4CryptoApiInfo("same"), b = NewRc4CryptoApiInfo("same");
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end() - 60, b.begin()));
  EXPECT_FALSE(std::equal(a.end() - 60, a.end(), b.end() - 60));
  const auto x = NewAgileInfo("same", 10), y = NewAgileInfo("same", 10);
  EXPECT_NE(x, y);
  const std::string xs(x.begin(), x.end()), ys(y.begin(), y.end());
  for (const char* attr : {"saltValue=\"", "encryptedKeyValue=\""}) {
    const size_t at = xs.find(attr);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(ys.find(xs.substr(at, 40)), std::string::npos) << attr;
  }
  // The seeded blocks of the tests stay reproducible.
  EXPECT_EQ(BuildAgileInfo("same", 7, 10), BuildAgileInfo("same", 7, 10));
}

TEST(EncryptedAccdbIndependentCheck, IndependentDecryptionRefusesAWrongPassword) {
  // The control for the test above: the script does check the password, so
  // its success there means the verifier we wrote matches the password.
  for (Scheme scheme : {Scheme::Rc4CryptoApi, Scheme::Agile}) {
    SCOPED_TRACE(SchemeName(scheme));
    EncryptedAccdb f("templates/empty2010.accdb", scheme, "richtig");
    std::string err;
    EXPECT_EQ(DecryptIndependently(f.path(), "falsch", f.path() + ".plain", &err), 2) << err;
    EXPECT_EQ(DecryptIndependently(f.path(), "richtig", f.path() + ".plain", &err), 0) << err;
  }
}

}  // namespace
}  // namespace accessdb
