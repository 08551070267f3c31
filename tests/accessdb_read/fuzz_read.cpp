// Fuzz target for the page and row decoders. LLVMFuzzerTestOneInput is the
// libFuzzer entry point (build with -fsanitize=fuzzer to fuzz for real); the
// test below drives it with a bounded number of mutations of sample files
// so that it runs in ctest under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "accessdb/database.h"
#include "read_test_support.h"

using namespace accessdb_read_test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = TempPath("fuzz-input.mdb");
  WriteFile(file, std::vector<uint8_t>(data, data + size));
  try {
    auto db = accessdb::Database::open(file);
    for (const auto& e : db->catalog()) {
      if (!e.isTable()) continue;
      auto cur = db->scan(db->tableAtPage(e.tdefPage(), e.name));
      for (int n = 0; n < 100000 && cur->next(); ++n) {
      }
    }
  } catch (const accessdb::AccessError&) {
    // Expected for damaged input.
  }
  return 0;
}

TEST(AccessdbReadFuzz, MutatedSamplesNeverCrash) {
  std::mt19937 rng(2024);
  for (const char* seed : {"templates/empty2000.mdb", "V2010/test2V2010.accdb", "V2000/overflowTestV2000.mdb"}) {
    const auto original = ReadFile(SharedData(seed));
    for (int round = 0; round < 60; ++round) {
      auto bytes = original;
      switch (rng() % 3) {
        case 0:  // scattered byte changes in the pages after the header
          for (int k = 0; k < 32; ++k) bytes[4096 + rng() % (bytes.size() - 4096)] = uint8_t(rng());
          break;
        case 1: {  // one page filled with random bytes
          size_t pg = 1 + rng() % (bytes.size() / 4096 - 1);
          for (size_t i = 0; i < 4096; ++i) bytes[pg * 4096 + i] = uint8_t(rng());
          break;
        }
        default:  // 16-bit fields (slots, offsets, counts) set to extremes
          for (int k = 0; k < 8; ++k) {
            size_t at = 4096 + rng() % (bytes.size() - 4097);
            bytes[at] = 0xFF;
            bytes[at + 1] = uint8_t(rng() % 2 ? 0xFF : 0x0F);
          }
      }
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
  }
}
