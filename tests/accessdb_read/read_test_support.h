// Helpers shared by the engine read suites: sample paths, temp copies,
// running mdb-export, a CSV reader and value normalisation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace accessdb_read_test {

std::string SharedData(const std::string& relative);  // FERROLINK_SHARED_DATA/relative
std::vector<std::string> AllSampleFiles();           // every .mdb/.accdb below the data folder but encrypted/
std::string TempPath(const std::string& name);       // in a fresh per-process temp folder
std::string CopyToTemp(const std::string& source, const std::string& name);
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a command, returns its stdout; *status gets the exit status.
std::string RunCommand(const std::string& command, int* status);
std::string ShellQuote(const std::string& s);

// RFC 4180 records (quoted fields may span lines).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

// Two cells are the same value: numbers within a relative 1e-6, hex case-free,
// otherwise equal text.
bool SameCell(const std::string& a, const std::string& b);

}  // namespace accessdb_read_test
