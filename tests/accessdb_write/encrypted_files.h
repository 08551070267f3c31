// Helpers for the encrypted-file suites: encrypted copies of plain sample
// files made with the engine's page codecs, the database-file bytes
// searched for text that must not be stored in the clear, and the
// engine's own tool run on a file.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "access_file_fixture.h"
#include "accessdb/format/header.h"
#include "accessdb/format/jet_page_codec.h"
#include "accessdb/format/office_crypto.h"

namespace accessdb::testing {

inline std::string Tool() { return std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access"; }

// Runs the tool; returns its output (standard error included) and status.
inline std::string RunTool(const std::string& args, int* status = nullptr) {
  return Run(Tool() + " " + args + " 2>&1", status);
}

// Puts a 4-byte key into the obfuscated header block at 0x3E.
inline void StoreDatabaseKey(std::vector<uint8_t>& bytes, uint32_t key) {
  const auto& mask = HeaderMask();
  for (size_t i = 0; i < 4; ++i)
    bytes[header::kDatabaseKey + i] =
        uint8_t(((key >> (8 * i)) & 0xFF) ^ mask[header::kDatabaseKey - header::kMaskedOffset + i]);
}

// Puts a Jet 4 database password (ASCII here) into the header: UCS-2 at
// 0x42, under the header mask and a second mask made of the creation date
// truncated to an int32.
inline void StoreJet4Password(std::vector<uint8_t>& bytes, const std::string& password) {
  const auto& mask = HeaderMask();
  auto plain = [&](size_t at) { return uint8_t(bytes[at] ^ mask[at - header::kMaskedOffset]); };
  uint8_t date[8];
  for (size_t i = 0; i < 8; ++i) date[i] = plain(header::kCreationDate + i);
  double d;
  std::memcpy(&d, date, 8);
  const int32_t days = int32_t(d);
  uint8_t m[4];
  std::memcpy(m, &days, 4);
  for (size_t i = 0; i < 40; ++i) {
    const uint8_t ucs2 = i % 2 == 0 && i / 2 < password.size() ? uint8_t(password[i / 2]) : 0;
    bytes[header::kPassword + i] = uint8_t(ucs2 ^ m[i % 4] ^ mask[header::kPassword - header::kMaskedOffset + i]);
  }
}

inline size_t PageSizeOf(const std::vector<uint8_t>& bytes) { return bytes[header::kVersionOffset] == 0 ? 2048 : 4096; }

// A plain Jet file turned into an "encoded" one as Access's Encode Database
// leaves it: the key in the header, every page above 0 RC4-encoded.
inline void EncodeJetFile(const std::string& path, uint32_t key) {
  auto bytes = ReadFileBytes(path);
  StoreDatabaseKey(bytes, key);
  const size_t page = PageSizeOf(bytes);
  JetPageCodec codec(key);
  for (size_t pg = 1; pg < bytes.size() / page; ++pg) codec.encode(uint32_t(pg), &bytes[pg * page], page);
  WriteFileBytes(path, bytes);
}

// A plain .accdb turned into a password-protected one: the encoding key,
// the EncryptionInfo block at 0x299 and every page above 0 encrypted.
inline void EncryptAccdbFile(const std::string& path, const std::vector<uint8_t>& info, const std::string& password,
                             uint32_t key) {
  auto bytes = ReadFileBytes(path);
  StoreDatabaseKey(bytes, key);
  bytes[kOfficeCryptInfoOffset] = uint8_t(info.size());
  bytes[kOfficeCryptInfoOffset + 1] = uint8_t(info.size() >> 8);
  std::copy(info.begin(), info.end(), bytes.begin() + kOfficeCryptInfoOffset + 2);
  auto codec = MakeOfficeCodecFromInfo(info.data(), info.size(), key, password, path);
  for (size_t pg = 1; pg < bytes.size() / 4096; ++pg) codec->encode(uint32_t(pg), &bytes[pg * 4096], 4096);
  WriteFileBytes(path, bytes);
}

// Whether the file's bytes hold `ascii` as single bytes (Jet's compressed
// text) or as UTF-16LE.
inline bool FileHoldsText(const std::string& path, const std::string& ascii) {
  const auto bytes = ReadFileBytes(path);
  std::vector<uint8_t> narrow(ascii.begin(), ascii.end()), wide;
  for (char c : ascii) {
    wide.push_back(uint8_t(c));
    wide.push_back(0);
  }
  return std::search(bytes.begin(), bytes.end(), narrow.begin(), narrow.end()) != bytes.end() ||
         std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
}

// A password-protected copy of a plain .accdb, made with one of the two
// schemes Access uses, opened and written with its password.
enum class Scheme { Rc4CryptoApi, Rc4CryptoApi40, Agile };

// Fresh salts and keys, as protecting a file with a password draws them.
inline std::vector<uint8_t> EncryptionInfoFor(Scheme scheme, const std::string& password) {
  switch (scheme) {
    case Scheme::Rc4CryptoApi: return NewRc4CryptoApiInfo(password);
    case Scheme::Rc4CryptoApi40: return NewRc4CryptoApiInfo(password, 40);
    case Scheme::Agile: break;
  }
  return NewAgileInfo(password, 1000);  // Access spins 100000; tests keep it quick
}

inline const char* SchemeName(Scheme scheme) {
  return scheme == Scheme::Agile ? "agile" : scheme == Scheme::Rc4CryptoApi ? "rc4-128" : "rc4-40";
}

class EncryptedAccdb {
 public:
  EncryptedAccdb(const std::string& relative, Scheme scheme, std::string password, uint32_t key = 0x2B7E1516)
      : copy_(relative), password_(std::move(password)) {
    EncryptAccdbFile(copy_.path(), EncryptionInfoFor(scheme, password_), password_, key);
  }
  // Encrypted by tests/crypto_check/encrypt_accdb.py (Python's primitives,
  // not the engine's) with one of its schemes; `error` gets its messages
  // when it fails.
  EncryptedAccdb(const std::string& relative, const std::string& script_scheme, std::string password,
                 std::string* error)
      : copy_(relative), password_(std::move(password)) {
    int status = -1;
    const std::string encrypted = copy_.path() + ".enc";
    *error = Run("/usr/bin/python3 " + Quote(std::string(FERROLINK_SOURCE_DIR) + "/tests/crypto_check/encrypt_accdb.py") +
                     " " + Quote(copy_.path()) + " " + Quote(password_) + " " + Quote(encrypted) + " " +
                     Quote(script_scheme) + " 2>&1",
                 &status);
    if (status == 0) std::filesystem::rename(encrypted, copy_.path());
  }
  const std::string& path() const { return copy_.path(); }
  const std::string& password() const { return password_; }
  AccessCopy& copy() { return copy_; }

  std::unique_ptr<Database> open(bool write = false) {
    OpenOptions o;
    o.password = password_;
    o.read_write = write;
    return Database::open(copy_.path(), o);
  }

  std::string run(const std::vector<std::string>& statements) {
    auto db = open(true);
    return RunStatements(*db, statements);
  }

  std::vector<std::string> rows(const std::string& table) { return EngineRows(*open(), table); }

  std::vector<std::string> storageProblems() { return StorageProblems(*open()); }

  // The tool's whole check (rows, storage, indexes) with the password.
  std::string toolCheck(int* status) { return RunTool("--password " + Quote(password_) + " check " + Quote(path()), status); }

 private:
  AccessCopy copy_;
  std::string password_;
};

// Decrypts `in` into the plain file `out` with the independent script of
// tests/crypto_check (msoffcrypto-tool's primitives). Returns its exit
// status (0 done, 2 wrong password, 3 unsupported) and its messages.
inline int DecryptIndependently(const std::string& in, const std::string& password, const std::string& out,
                                std::string* messages) {
  int status = -1;
  *messages = Run("/usr/bin/python3 " + Quote(std::string(FERROLINK_SOURCE_DIR) + "/tests/crypto_check/decrypt_accdb.py") +
                      " " + Quote(in) + " " + Quote(password) + " " + Quote(out) + " 2>&1",
                  &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace accessdb::testing
