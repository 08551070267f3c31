// Encrypted files: what the page codecs cost. Prints, for each scheme, how
// fast pages are decoded (reading: every page once) and re-encoded (writing:
// the same few pages over and over), then single-row INSERT statements per
// second through the SQL path on a plain, an encoded Jet 4 and a
// password-protected .accdb of each scheme.
// Usage: bench_accessdb_crypto [STATEMENTS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accessdb/database.h"
#include "accessdb/file/pager.h"
#include "accessdb/format/header.h"
#include "accessdb/format/jet_page_codec.h"
#include "accessdb/format/office_crypto.h"
#include "accessdb/executor.h"

using namespace accessdb;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void StoreKey(std::vector<uint8_t>& bytes, uint32_t key) {
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < 4; ++i)
    bytes[header::kDatabaseKey + i] =
        uint8_t(((key >> (8 * i)) & 0xFF) ^ mask[header::kDatabaseKey - header::kMaskedOffset + i]);
}

struct Scheme {
  const char* name;
  std::function<std::unique_ptr<PageCodec>(std::vector<uint8_t>* info)> make;
};

constexpr uint32_t kKey = 0x3C6EF372;
const char* kPassword = "bench";

std::vector<Scheme> Schemes() {
  auto office = [](std::vector<uint8_t> info) {
    return [info](std::vector<uint8_t>* out) {
      if (out) *out = info;
      return MakeOfficeCodecFromInfo(info.data(), info.size(), kKey, kPassword, "bench");
    };
  };
  return {{"Jet RC4 (encoded .mdb)", [](std::vector<uint8_t>*) { return std::make_unique<JetPageCodec>(kKey); }},
          {"RC4 CryptoAPI (.accdb)", office(NewRc4CryptoApiInfo(kPassword))},
          {"agile AES-256 (.accdb)", office(NewAgileInfo(kPassword, 100000))}};
}

void CodecThroughput() {
  constexpr size_t kPages = 4096, kPage = 4096;
  std::vector<uint8_t> pages(kPages * kPage, 0x5A);
  std::printf("page codecs (%zu pages of 4 KB):\n", kPages);
  for (const auto& s : Schemes()) {
    auto codec = s.make(nullptr);
    auto t = Clock::now();
    for (uint32_t n = 1; n < kPages; ++n) codec->decode(n, &pages[n * kPage], kPage);
    const double read = double(kPages * kPage) / Seconds(t) / 1e6;
    t = Clock::now();
    for (int round = 0; round < 1000; ++round)
      for (uint32_t n = 1; n <= 4; ++n) codec->encode(n, &pages[n * kPage], kPage);
    const double write = 4000.0 * kPage / Seconds(t) / 1e6;
    std::printf("  %-24s decode every page %7.0f MB/s   re-encode 4 hot pages %7.0f MB/s\n", s.name, read, write);
  }
}

double InsertsPerSecond(const std::string& path, const std::string& password, int statements) {
  OpenOptions o;
  o.read_write = true;
  o.password = password;
  auto db = Database::open(path, o);
  db->pager().setSyncMode(SyncMode::Normal);
  sql::Executor ex(*db);
  ex.execute("CREATE TABLE b ([id] LONG, [name] TEXT(50), [amount] DOUBLE, [at] DATETIME, [note] TEXT(100))");
  const auto t = Clock::now();
  for (int i = 0; i < statements; ++i)
    ex.execute("INSERT INTO b VALUES('" + std::to_string(i) + "', 'name " + std::to_string(i) + "', '" +
               std::to_string(i) + ".5', '2024-01-02 03:04:05', 'some note text " + std::to_string(i) + "')");
  return statements / Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  const int statements = argc > 1 ? std::atoi(argv[1]) : 20000;
  CodecThroughput();

  const std::string dir = (std::filesystem::temp_directory_path() / "fl-crypto-bench").string();
  std::filesystem::create_directories(dir);
  const std::string shared = FERROLINK_SHARED_DATA;
  std::printf("INSERT statements through the SQL path (%d each):\n", statements);
  try {
    const std::string mdb = dir + "/plain.mdb", accdb = dir + "/plain.accdb";
    WriteBytes(mdb, ReadBytes(shared + "/templates/empty2000.mdb"));
    WriteBytes(accdb, ReadBytes(shared + "/templates/empty2010.accdb"));
    std::printf("  %-24s %8.0f /s\n", "plain .mdb", InsertsPerSecond(mdb, "", statements));
    std::printf("  %-24s %8.0f /s\n", "plain .accdb", InsertsPerSecond(accdb, "", statements));
    for (const auto& s : Schemes()) {
      const bool jet = std::string(s.name).rfind("Jet", 0) == 0;
      auto bytes = ReadBytes(shared + (jet ? "/templates/empty2000.mdb" : "/templates/empty2010.accdb"));
      std::vector<uint8_t> info;
      auto codec = s.make(&info);
      StoreKey(bytes, kKey);
      if (!jet) {
        bytes[kOfficeCryptInfoOffset] = uint8_t(info.size());
        bytes[kOfficeCryptInfoOffset + 1] = uint8_t(info.size() >> 8);
        std::copy(info.begin(), info.end(), bytes.begin() + kOfficeCryptInfoOffset + 2);
      }
      for (size_t pg = 1; pg < bytes.size() / 4096; ++pg) codec->encode(uint32_t(pg), &bytes[pg * 4096], 4096);
      const std::string path = dir + "/encrypted" + (jet ? ".mdb" : ".accdb");
      WriteBytes(path, bytes);
      std::printf("  %-24s %8.0f /s\n", s.name, InsertsPerSecond(path, jet ? "" : kPassword, statements));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_accessdb_crypto: %s\n", e.what());
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
