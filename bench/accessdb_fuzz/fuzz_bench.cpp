// Long fuzz run over the engine's reads and writes, built with
// AddressSanitizer and UndefinedBehaviorSanitizer. Each mutant is a damaged
// copy of a sample file, exercised in a child process (see
// tests/accessdb_read/fuzz_harness.h) so that a crash or a hang is counted
// and the run goes on. Prints mutants tried, crashes, hangs, escaped
// non-engine errors and sound files damaged by a statement.
//
// Run: build/bench_accessdb_fuzz [mutants=10000] [seed=1]
// Replay one kept mutant (checked after each statement, in this process):
//      build/bench_accessdb_fuzz --replay failed-N.mdb
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/accessdb_read/fuzz_harness.h"

// A sanitizer report ends the child with this code; a clean run exits 0.
extern "C" const char* __asan_default_options() { return "exitcode=86:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:exitcode=86:print_stacktrace=1"; }

namespace {

constexpr int kHangSeconds = 20;
constexpr int kUnexpected = 3, kDamaged = 4;

std::string Seed(const char* relative) { return std::string(FERROLINK_SHARED_DATA) + "/" + relative; }

// Runs one kept mutant on a copy and says which statement, if any, broke it.
int Replay(const std::string& mutant) {
  const std::string copy = (std::filesystem::temp_directory_path() /
                            ("ferrolink-fuzz-replay-" + std::to_string(getpid()) + ".mdb"))
                               .string();
  std::filesystem::remove(copy + "-journal");
  accessdb_fuzz::WriteBytes(copy, accessdb_fuzz::ReadBytes(mutant));
  const accessdb_fuzz::Outcome o = accessdb_fuzz::Exercise(copy, true);
  std::printf("opened: %s; statements done: %d, refused: %d\n", o.opened ? "yes" : "no", o.statements_done,
              o.statements_refused);
  if (!o.unexpected.empty()) std::printf("non-engine error: %s\n", o.unexpected.c_str());
  if (!o.damaged.empty()) std::printf("sound file damaged by %s\n", o.damaged.c_str());
  std::printf("file after the statements: %s\n", copy.c_str());
  return o.unexpected.empty() && o.damaged.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--replay") return Replay(argv[2]);
  const long mutants = argc > 1 ? std::atol(argv[1]) : 10000;
  std::mt19937 rng(argc > 2 ? unsigned(std::atol(argv[2])) : 1u);
  // Small files of every kind: overflow rows, deleted rows, compound and
  // plain indexes, long values, stored queries, Jet 4 and ACE.
  const std::vector<std::string> seeds = {
      Seed("V2000/overflowTestV2000.mdb"), Seed("V2000/delTestV2000.mdb"),      Seed("V2000/compIndexTestV2000.mdb"),
      Seed("V2000/test2V2000.mdb"),        Seed("V2010/test2V2010.accdb"),      Seed("V2000/queryTestV2000.mdb"),
      Seed("V2000/fixedNumericTestV2000.mdb"), Seed("V2007/indexTestV2007.accdb")};
  std::vector<std::vector<uint8_t>> originals;
  for (const auto& s : seeds) originals.push_back(accessdb_fuzz::ReadBytes(s));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ferrolink-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "mutant.mdb").string();
  const std::string journal = file + "-journal";

  long tried = 0, crashes = 0, hangs = 0, unexpected = 0, damaged = 0, opened = 0;
  const auto start = std::chrono::steady_clock::now();
  for (; tried < mutants; ++tried) {
    const size_t which = rng() % originals.size();
    auto bytes = originals[which];
    const int rounds = 1 + int(rng() % 3);
    for (int k = 0; k < rounds; ++k) accessdb_fuzz::Mutate(bytes, rng);
    std::filesystem::remove(journal);
    accessdb_fuzz::WriteBytes(file, bytes);

    const pid_t child = fork();
    if (child == 0) {
      alarm(kHangSeconds);
      const accessdb_fuzz::Outcome o = accessdb_fuzz::Exercise(file);
      if (!o.unexpected.empty()) {
        std::fprintf(stderr, "mutant %ld (%s): unexpected error: %s\n", tried, seeds[which].c_str(), o.unexpected.c_str());
        _exit(kUnexpected);
      }
      if (!o.damaged.empty()) {
        std::fprintf(stderr, "mutant %ld (%s): sound file damaged: %s\n", tried, seeds[which].c_str(), o.damaged.c_str());
        _exit(kDamaged);
      }
      _exit(o.opened ? 10 : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool failed = !(WIFEXITED(status) && (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      ++hangs;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kUnexpected) {
      ++unexpected;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kDamaged) {
      ++damaged;
    } else if (failed) {
      ++crashes;
    } else if (WEXITSTATUS(status) == 10) {
      ++opened;
    }
    if (failed) {
      const std::string keep = (dir / ("failed-" + std::to_string(tried) + ".mdb")).string();
      accessdb_fuzz::WriteBytes(keep, bytes);
    }
    if ((tried + 1) % 500 == 0)
      std::fprintf(stderr, "%ld mutants: %ld crashes, %ld hangs, %ld unexpected, %ld damaged\n", tried + 1, crashes, hangs,
                   unexpected, damaged);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("mutants tried: %ld (%ld opened)\n", tried, opened);
  std::printf("crashes: %ld\n", crashes);
  std::printf("hangs (over %d s): %ld\n", kHangSeconds, hangs);
  std::printf("non-engine errors: %ld\n", unexpected);
  std::printf("sound files damaged by a statement: %ld\n", damaged);
  std::printf("time: %.0f s (%.1f mutants/s)\n", seconds, double(tried) / seconds);
  std::filesystem::remove(file);
  std::filesystem::remove(journal);
  if (std::filesystem::is_empty(dir))
    std::filesystem::remove(dir);
  else
    std::printf("failing mutants kept in %s\n", dir.string().c_str());
  return crashes || hangs ? 1 : 0;
}
