// Helpers of the engine read suites (see read_test_support.h).
#include "read_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace accessdb_read_test {

namespace fs = std::filesystem;

std::string SharedData(const std::string& relative) { return std::string(FERROLINK_SHARED_DATA) + "/" + relative; }

std::vector<std::string> AllSampleFiles() {
  std::vector<std::string> out;
  if (!fs::is_directory(FERROLINK_SHARED_DATA))
    throw std::runtime_error(std::string("the sample files are missing: ") + FERROLINK_SHARED_DATA);
  for (const auto& e : fs::recursive_directory_iterator(FERROLINK_SHARED_DATA)) {
    const std::string ext = e.path().extension().string();
    // Password-protected files have suites of their own (mdbtools cannot read them).
    if (e.path().parent_path().filename() == "encrypted") continue;
    if (e.is_regular_file() && (ext == ".mdb" || ext == ".accdb")) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string TempPath(const std::string& name) {
  static const std::string dir = [] {
    std::string d = (fs::temp_directory_path() / ("accessdb_read_" + std::to_string(::getpid()))).string();
    fs::create_directories(d);
    return d;
  }();
  return dir + "/" + name;
}

std::string CopyToTemp(const std::string& source, const std::string& name) {
  const std::string target = TempPath(name);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  return target;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing sample must fail its test, not hand an empty buffer to code
  // that indexes into it.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& t) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, in_quotes = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < t.size() && t[i + 1] == '"') { cell += '"'; ++i; }
        else in_quotes = false;
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"') { in_quotes = true; quoted = true; continue; }
    if (c == ',') { row.push_back(cell); cell.clear(); quoted = false; continue; }
    if (c == '\n') {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      quoted = false;
      continue;
    }
    if (c == '\r' && !quoted) continue;
    cell += c;
  }
  if (!cell.empty() || !row.empty()) { row.push_back(cell); rows.push_back(row); }
  return rows;
}

namespace {
bool AsNumber(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}
bool IsHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) if (!std::isxdigit((unsigned char)c)) return false;
  return true;
}
}  // namespace

bool SameCell(const std::string& a, const std::string& b) {
  if (a == b) return true;
  double x, y;
  if (AsNumber(a, &x) && AsNumber(b, &y)) return std::fabs(x - y) <= 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
  if (IsHex(a) && IsHex(b) && a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
    return true;
  }
  return false;
}

}  // namespace accessdb_read_test
