// Everything the program and the tool do to an Access file, run on one
// (possibly damaged) file: open, list, read rows, check, then SELECT INTO,
// import, CREATE + INSERT, rename and DROP, each as its own statement. Used
// by the fuzz suite (a bounded run under the sanitizers) and by the fuzz
// benchmark (a long run, each file in a child process so that a crash or a
// hang is counted instead of ending the run).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace accessdb_fuzz {

struct Outcome {
  bool opened = false;          // the damaged file opened for reading
  int statements_done = 0;      // statements that completed
  int statements_refused = 0;   // statements refused with the engine's error
  // A failure that is not the engine's error (an escaped std::exception):
  // the program would not report it in Access's words.
  std::string unexpected;
  // The file checked sound before the statements and not after them.
  std::string damaged;
};

// Runs the reads and the statements on the file at `path`, which is changed.
// With `check_each` (replaying one mutant), a sound file is checked after
// every statement, so that `damaged` names the statement that broke it.
Outcome Exercise(const std::string& path, bool check_each = false);

// The file's problems as `check` finds them (rows, storage, indexes); a
// single entry when the file does not even open.
std::vector<std::string> CheckProblems(const std::string& path);

// Changes a file's bytes the way damage does: scattered bytes, a page of
// noise, 16-bit fields at extremes, a data page's row slot, a table
// definition's column entries, a definition chain pointing elsewhere.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace accessdb_fuzz
