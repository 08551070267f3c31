// ODBC back end, a private freetds.conf (see the header).
#include "platform/odbc/freetds_conf.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/data_access.h"

namespace ferrolink::data::odbc {

namespace {

// The environment is shared by the whole process, so this lock keeps two connects from setting
// FREETDSCONF at the same time; it is held for the whole of withEnvironment.
std::mutex& EnvironmentMutex() {
  static std::mutex m;
  return m;
}

// A value of the file runs to the end of its line; "#" and ";" would start
// a comment, so a host name holding them cannot be written.
std::string CheckedValue(const std::string& v) {
  // A line break would start a new setting in the file, and "#" or ";" would cut the value short.
  if (v.find_first_of("\r\n#;") != std::string::npos)
    throw DataError("The server name \"" + v + "\" cannot be given to FreeTDS's settings (it holds \"#\", \";\" or a line break).");
  return v;
}

}  // namespace

std::string FreeTdsConf::Text(const std::string& section, const ServerAddress& address,
                              const EncryptionChoice& encryption) {
  std::string text = "[" + section + "]\n";
  text += "\thost = " + CheckedValue(address.host) + "\n";
  // When both are given, the port is written and the instance is left out.
  if (!address.port.empty()) text += "\tport = " + CheckedValue(address.port) + "\n";
  else if (!address.instance.empty()) text += "\tinstance = " + CheckedValue(address.instance) + "\n";
  text += "\ttds version = 7.4\n";
  text += "\tclient charset = UTF-8\n";
  text += std::string("\tencryption = ") + FreeTdsEncryptionWord(encryption.level) + "\n";
  // Without a "ca file" FreeTDS encrypts but accepts any certificate; the
  // system's authorities make it check the certificate and the host name.
  if (!encryption.trust_server_certificate) text += "\tca file = system\n\tcheck certificate hostname = yes\n";
  return text;
}

FreeTdsConf::FreeTdsConf(const ServerAddress& address, const EncryptionChoice& encryption) {
  static std::atomic<int> counter{0};
  // The process id and a per-process counter keep sections apart; the second object in process
  // 4242 gets "ferrolink-4242-2".
  section_ = "ferrolink-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string text = Text(section_, address, encryption);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // XDG_RUNTIME_DIR is used only when it is set, non-empty and a directory; otherwise the system
  // temp directory, and "/tmp" when that lookup fails and gives an empty path.
  std::string dir = runtime && *runtime && std::filesystem::is_directory(runtime, ec)
                        ? std::string(runtime)
                        : std::filesystem::temp_directory_path(ec).string();
  if (dir.empty()) dir = "/tmp";
  std::string pattern = dir + "/ferrolink-freetds-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkstemp fills in the XXXXXX of buf in place, so path_ is read from buf afterwards.
  const int fd = mkstemp(buf.data());  // mode 0600
  if (fd < 0) throw DataError("Cannot write FreeTDS's settings in " + dir + ": " + std::strerror(errno));
  path_ = buf.data();
  size_t done = 0;
  // write may store fewer bytes than asked; the loop resumes after them and retries on EINTR.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      // The destructor does not run when the constructor throws, so the half-written file is
      // removed here.
      unlink(path_.c_str());
      throw DataError("Cannot write FreeTDS's settings to " + path_ + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

FreeTdsConf::~FreeTdsConf() { unlink(path_.c_str()); }

void FreeTdsConf::withEnvironment(const std::function<void()>& connect) const {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* before = std::getenv("FREETDSCONF");
  // The old value is copied before setenv, which may replace the storage `before` pointed to.
  const std::string saved = before ? before : "";
  setenv("FREETDSCONF", path_.c_str(), 1);
  auto restore = [&] {
    if (before) setenv("FREETDSCONF", saved.c_str(), 1);
    else unsetenv("FREETDSCONF");
  };
  // The variable is restored whether connect returns or throws.
  try {
    connect();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace ferrolink::data::odbc
