// Damaged and hostile inputs end in an AccessError with Access's wording,
// never in a crash, a hang or another exception.
#include <gtest/gtest.h>

#include <random>

#include "accessdb/database.h"
#include "read_test_support.h"

using namespace accessdb;
using namespace accessdb_read_test;

namespace {

// Opens and reads everything; returns the error text ("" when it all read).
std::string ReadAll(const std::string& file, const std::string& password = "") {
  try {
    auto db = Database::open(file, {password});
    for (const auto& e : db->catalog()) {
      if (!e.isTable()) continue;
      auto cur = db->scan(db->tableAtPage(e.tdefPage(), e.name));
      while (cur->next()) {
      }
    }
    return "";
  } catch (const AccessError& e) {
    return e.what();
  }
}

std::string Unrecognized(const std::string& file) { return "Unrecognized database format '" + file + "'."; }

}  // namespace

TEST(AccessdbReadDamage, MissingFileUsesAccessWording) {
  const std::string file = TempPath("no-such.mdb");
  EXPECT_EQ(ReadAll(file), "Could not find file '" + file + "'.");
}

TEST(AccessdbReadDamage, EmptyFileIsUnrecognized) {
  const std::string file = TempPath("empty.mdb");
  WriteFile(file, {});
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, RandomBytesAreUnrecognized) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(4096 * 8);
  for (auto& b : bytes) b = uint8_t(rng());
  const std::string file = TempPath("random.mdb");
  WriteFile(file, bytes);
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, TruncatedFileFailsCleanly) {
  auto bytes = ReadFile(SharedData("V2000/testV2000.mdb"));
  for (size_t keep : {size_t(100), size_t(4096), size_t(4096 * 2), size_t(4096 * 3 + 17), bytes.size() / 2}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + keep);
    const std::string file = TempPath("truncated.mdb");
    WriteFile(file, part);
    EXPECT_EQ(ReadAll(file), Unrecognized(file)) << keep;
  }
}

TEST(AccessdbReadDamage, ZeroedCatalogPageFailsCleanly) {
  auto bytes = ReadFile(SharedData("V2003/testV2003.mdb"));
  std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, 0);
  const std::string file = TempPath("zeroed.mdb");
  WriteFile(file, bytes);
  EXPECT_EQ(ReadAll(file), Unrecognized(file));
}

TEST(AccessdbReadDamage, ZeroedDataPagesNeverCrash) {
  auto original = ReadFile(SharedData("V2010/testV2010.accdb"));
  for (size_t pg = 3; pg < original.size() / 4096; pg += 5) {
    auto bytes = original;
    std::fill(bytes.begin() + pg * 4096, bytes.begin() + (pg + 1) * 4096, 0);
    const std::string file = TempPath("zeroed-data.accdb");
    WriteFile(file, bytes);
    std::string err = ReadAll(file);
    EXPECT_TRUE(err.empty() || err == Unrecognized(file)) << err;
  }
}

TEST(AccessdbReadDamage, RandomByteFlipsNeverCrashOrHang) {
  const auto original = ReadFile(SharedData("V2000/delTestV2000.mdb"));
  std::mt19937 rng(12345);
  const std::string file = TempPath("flipped.mdb");
  for (int round = 0; round < 150; ++round) {
    auto bytes = original;
    const int flips = 1 + int(rng() % 64);
    for (int k = 0; k < flips; ++k) {
      size_t at = 4096 + rng() % (bytes.size() - 4096);
      bytes[at] = uint8_t(rng());
    }
    WriteFile(file, bytes);
    try {
      ReadAll(file);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
  }
}
