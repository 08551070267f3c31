// Password-protected .accdb files (Office crypto): a copy of a sample is
// encrypted page by page with the RC4 CryptoAPI and the agile AES schemes
// and must read back like the plain file; a wrong password fails with
// Access's text. The kept page keystreams of the RC4 schemes must code
// exactly as RC4 keyed afresh.
#include <gtest/gtest.h>

#include "accessdb/database.h"
#include "accessdb/format/format_info.h"
#include "accessdb/format/header.h"
#include "accessdb/format/office_crypto.h"
#include "accessdb/format/rc4.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

std::string EncryptedCopy(const std::string& source, const std::vector<uint8_t>& info, const std::string& password,
                          const std::string& name) {
  auto bytes = ReadFile(source);
  const uint32_t key = 0x5A17C0DE;
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < 4; ++i)
    bytes[header::kDatabaseKey + i] = uint8_t(((key >> (8 * i)) & 0xFF) ^ mask[header::kDatabaseKey - header::kMaskedOffset + i]);
  bytes[kOfficeCryptInfoOffset] = uint8_t(info.size());
  bytes[kOfficeCryptInfoOffset + 1] = uint8_t(info.size() >> 8);
  std::copy(info.begin(), info.end(), bytes.begin() + kOfficeCryptInfoOffset + 2);
  auto codec = MakeOfficeCodecFromInfo(info.data(), info.size(), key, password, source);
  for (size_t pg = 1; pg < bytes.size() / 4096; ++pg) codec->encode(uint32_t(pg), &bytes[pg * 4096], 4096);
  const std::string out = TempPath(name);
  WriteFile(out, bytes);
  return out;
}

void ExpectSameTables(const std::string& plain_file, const std::string& encrypted, const std::string& password) {
  auto a = Database::open(plain_file);
  auto b = Database::open(encrypted, {password});
  EXPECT_TRUE(b->format().office_encrypted);
  int rows = 0;
  for (const char* t : {"Table1", "Table2", "Table3"}) {
    auto ca = a->scan(a->table(t));
    auto cb = b->scan(b->table(t));
    while (ca->next()) {
      ASSERT_TRUE(cb->next());
      for (size_t i = 0; i < ca->row().size(); ++i) EXPECT_EQ(FormatValue(ca->row()[i]), FormatValue(cb->row()[i]));
      ++rows;
    }
    EXPECT_FALSE(cb->next());
  }
  EXPECT_GT(rows, 0);
}

void ExpectWrongPasswordRejected(const std::string& file) {
  for (const char* wrong : {"", "secret", "Secret!"}) {
    try {
      Database::open(file, {wrong});
      ADD_FAILURE() << "opened with '" << wrong << "'";
    } catch (const AccessError& e) {
      EXPECT_STREQ(e.what(), "Not a valid password.");
    }
  }
}

}  // namespace

TEST(AccessdbReadCrypto, Rc4CryptoApiEncryptedAccdbReads) {
  const std::string plain = SharedData("V2010/testV2010.accdb");
  const std::string file = EncryptedCopy(plain, BuildRc4CryptoApiInfo("Secret", 1), "Secret", "rc4.accdb");
  ExpectSameTables(plain, file, "Secret");
  ExpectWrongPasswordRejected(file);
}

TEST(AccessdbReadCrypto, FortyBitRc4KeysArePaddedTo128Bits) {
  const std::string plain = SharedData("V2010/testV2010.accdb");
  const std::string file = EncryptedCopy(plain, BuildRc4CryptoApiInfo("p;w", 2, 40), "p;w", "rc4-40.accdb");
  ExpectSameTables(plain, file, "p;w");
}

TEST(AccessdbReadCrypto, AgileAesEncryptedAccdbReads) {
  const std::string plain = SharedData("V2010/testV2010.accdb");
  // A small spin count keeps the test fast; Access writes 100000.
  const std::string file = EncryptedCopy(plain, BuildAgileInfo("Secret", 3, 1000), "Secret", "agile.accdb");
  ExpectSameTables(plain, file, "Secret");
  ExpectWrongPasswordRejected(file);
}

TEST(AccessdbReadCrypto, AccessAesProviderFileReads) {
  // Access's AES-provider file: the AES algorithm under CryptoAPI flags
  // (no AES flag) and a password hash that is not spun.
  const std::string file = SharedData("encrypted/aes-provider-2007.accdb");
  auto db = Database::open(file, {"password"});
  EXPECT_TRUE(db->format().office_encrypted);
  auto cur = db->scan(db->table("Table_One"));
  ASSERT_TRUE(cur->next());
  EXPECT_EQ(FormatValue(cur->row()[0]), "1");
  EXPECT_EQ(FormatValue(cur->row()[1]), "test");
  EXPECT_FALSE(cur->next());
  ExpectWrongPasswordRejected(file);
}

TEST(AccessdbReadCrypto, SpinCountsBeyondAccessAreRefusedBeforeHashing) {
  // Ten million rounds would hold the open for a minute; Access writes
  // 100000, which still opens.
  const std::string plain = SharedData("V2010/testV2010.accdb");
  const auto info = BuildAgileInfo("x", 6, 1000);
  const std::string file = EncryptedCopy(plain, info, "x", "agile-spins.accdb");
  const auto original = ReadFile(file);
  for (const char* spins : {"10000000", "100001", "99999999999999999999999"}) {
    std::string xml(info.begin(), info.end());
    const size_t at = xml.find("spinCount=\"1000\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 16, std::string("spinCount=\"") + spins + "\"");
    auto bytes = original;
    bytes[kOfficeCryptInfoOffset] = uint8_t(xml.size());
    bytes[kOfficeCryptInfoOffset + 1] = uint8_t(xml.size() >> 8);
    std::copy(xml.begin(), xml.end(), bytes.begin() + kOfficeCryptInfoOffset + 2);
    WriteFile(file, bytes);
    try {
      Database::open(file, {"x"});
      ADD_FAILURE() << spins << " rounds opened";
    } catch (const AccessError& e) {
      EXPECT_NE(std::string(e.what()).find("more than Access uses (100000)"), std::string::npos) << e.what();
    }
  }
}

TEST(AccessdbReadCrypto, DamagedEncryptionInfoIsAnErrorNotACrash) {
  const std::string plain = SharedData("V2010/testV2010.accdb");
  auto info = BuildAgileInfo("x", 4, 10);
  const std::string file = EncryptedCopy(plain, info, "x", "agile-damaged.accdb");
  const auto original = ReadFile(file);
  auto bytes = original;
  bytes[kOfficeCryptInfoOffset] = 20;  // the descriptor cut short
  bytes[kOfficeCryptInfoOffset + 1] = 0;
  WriteFile(file, bytes);
  EXPECT_THROW(Database::open(file, {"x"}), AccessError);
  bytes = original;
  bytes[kOfficeCryptInfoOffset + 2] = 9;  // an unknown version
  WriteFile(file, bytes);
  EXPECT_THROW(Database::open(file, {"x"}), AccessError);
  bytes = original;
  bytes[kOfficeCryptInfoOffset] = 0xFF;  // a length past the page
  bytes[kOfficeCryptInfoOffset + 1] = 0xFF;
  WriteFile(file, bytes);
  EXPECT_THROW(Database::open(file, {"x"}), AccessError);
}

TEST(AccessdbReadCrypto, UnknownCryptoApiAlgorithmIsRefusedByName) {
  // RC2 (0x6602) in place of RC4: a clear refusal, not a wrong-password
  // message and not garbage pages.
  const std::string plain = SharedData("V2010/testV2010.accdb");
  auto info = BuildRc4CryptoApiInfo("pw", 5);
  info[20] = 0x02;
  info[21] = 0x66;
  const std::string file = EncryptedCopy(plain, BuildRc4CryptoApiInfo("pw", 5), "pw", "rc2.accdb");
  auto bytes = ReadFile(file);
  std::copy(info.begin(), info.end(), bytes.begin() + kOfficeCryptInfoOffset + 2);
  WriteFile(file, bytes);
  try {
    Database::open(file, {"pw"});
    ADD_FAILURE() << "opened";
  } catch (const AccessError& e) {
    EXPECT_NE(std::string(e.what()).find("encryption algorithm is not supported"), std::string::npos) << e.what();
  }
}

TEST(AccessdbReadCrypto, KeptPageKeystreamsMatchAFreshRc4InAnyOrder) {
  // Pages coded over and over (the write path) and pages only read, more of
  // them than are kept, two page sizes: every result must equal RC4 keyed
  // afresh for that page.
  auto key_for = [](uint32_t page) { return std::vector<uint8_t>{uint8_t(page), 0x5A, uint8_t(page >> 8), 0xC3}; };
  PageKeystreams streams(key_for, 8);
  uint32_t seed = 1;
  for (int round = 0; round < 400; ++round) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t page = (seed >> 8) % 20;
    const size_t size = (seed >> 20) % 3 == 0 ? 2048 : 4096;
    std::vector<uint8_t> data(size), expect(size);
    for (size_t i = 0; i < size; ++i) data[i] = expect[i] = uint8_t(i * 7 + round);
    const auto key = key_for(page);
    Rc4(key.data(), key.size()).apply(expect.data(), size);
    streams.apply(page, data.data(), size, /*keep=*/(seed >> 16) % 2 == 0);
    ASSERT_EQ(data, expect) << "round " << round << ", page " << page << ", size " << size;
  }
}
