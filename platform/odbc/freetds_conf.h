// ODBC back end, FreeTDS settings that no connection-string key carries: a
// private freetds.conf with one section for one server.
//
// FreeTDS 1.3's ODBC driver takes the encryption level as a key
// ("Encryption=") but checks the server's certificate only when a "ca file"
// is set, which only its configuration file can say; db-lib takes neither
// from its login record. Both read a section of a freetds.conf: the ODBC
// driver through "Servername=" with FREETDSCONF naming the file during the
// connect, db-lib through dbsetifile(). The file holds no password (the
// login passes it), is private to the user, and is removed with its owner.
#pragma once

#include <functional>
#include <string>

#include "platform/odbc/odbc_connection_string.h"

namespace ferrolink::data::odbc {

class FreeTdsConf {
 public:
  // Writes the file; throws DataError when it cannot be written.
  FreeTdsConf(const ServerAddress& address, const EncryptionChoice& encryption);
  ~FreeTdsConf();
  FreeTdsConf(const FreeTdsConf&) = delete;
  FreeTdsConf& operator=(const FreeTdsConf&) = delete;

  const std::string& path() const { return path_; }
  const std::string& section() const { return section_; }
  // The file's text (for the tests).
  static std::string Text(const std::string& section, const ServerAddress& address,
                          const EncryptionChoice& encryption);

  // Runs `connect` with FREETDSCONF naming this file, and restores the
  // variable afterwards, so that only this connect reads it.
  void withEnvironment(const std::function<void()>& connect) const;

 private:
  std::string path_;
  std::string section_;
};

}  // namespace ferrolink::data::odbc
