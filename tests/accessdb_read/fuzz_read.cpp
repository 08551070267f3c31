// Fuzz target for the engine's reads and writes. LLVMFuzzerTestOneInput is
// the libFuzzer entry point (build with -fsanitize=fuzzer to fuzz for real);
// the tests below drive it with a bounded number of mutations of sample
// files so that it runs in ctest under the sanitizers. The long run is the
// benchmark bench/accessdb_fuzz.
#include <gtest/gtest.h>

#include <random>

#include "fuzz_harness.h"
#include "read_test_support.h"

using namespace accessdb_read_test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = TempPath("fuzz-input.mdb");
  std::remove((file + "-journal").c_str());
  accessdb_fuzz::WriteBytes(file, std::vector<uint8_t>(data, data + size));
  const accessdb_fuzz::Outcome o = accessdb_fuzz::Exercise(file);
  // Damage is refused in the engine's words, and a statement never damages
  // a file the check calls sound.
  EXPECT_EQ(o.unexpected, "");
  EXPECT_EQ(o.damaged, "");
  return 0;
}

TEST(AccessdbReadFuzz, MutatedSamplesNeverCrash) {
  std::mt19937 rng(2024);
  for (const char* seed : {"templates/empty2000.mdb", "V2010/test2V2010.accdb", "V2000/overflowTestV2000.mdb",
                           "V2000/testV2000.mdb"}) {
    const auto original = accessdb_fuzz::ReadBytes(SharedData(seed));
    for (int round = 0; round < 40; ++round) {
      auto bytes = original;
      accessdb_fuzz::Mutate(bytes, rng);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
  }
}
