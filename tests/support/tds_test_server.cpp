// Starting and stopping tests/tds/serve for a suite (see tds_test_server.h).
#include "tests/support/tds_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifndef FERROLINK_TDS_SERVE
#error "FERROLINK_TDS_SERVE must name tests/tds/serve"
#endif

namespace ferrolink::testing {

namespace {

std::string makeTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/ferrolink-tds-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder for the TDS test server");
  return std::string(buf.data());
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FreeTDS takes a braced value up to the first '}' (no "}}" escape), so only
// values that need it are braced.
std::string braced(const std::string& value) {
  if (value.find_first_of(";{") == std::string::npos) return value;
  return "{" + value + "}";
}

}  // namespace

TdsTestServer::TdsTestServer() : TdsTestServer(Options{}) {}

TdsTestServer::TdsTestServer(Options options) : options_(std::move(options)) {
  root_dir_ = makeTempDir();
  data_dir_ = root_dir_ + "/data";
  log_path_ = root_dir_ + "/statements.log";
  start();
}

TdsTestServer::~TdsTestServer() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(root_dir_, ignored);
}

void TdsTestServer::start() {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string err_path = root_dir_ + "/server.err";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed suite
    dup2(out[1], STDOUT_FILENO);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // Debian's interpreter directly: a version-manager shim on PATH costs seconds per start.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args = {python, FERROLINK_TDS_SERVE, "--port", "0", "--data", data_dir_, "--log", log_path_};
    if (!options_.instance.empty()) {
      args.insert(args.end(), {"--instance", options_.instance});
    }
    if (options_.tls != Tls::off) {
      args.insert(args.end(), {"--tls", options_.tls == Tls::require ? "require" : "offer"});
    }
    if (options_.require_login) {
      args.insert(args.end(), {"--user", options_.user, "--password", options_.password});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(python, argv.data());
    _exit(127);
  }
  close(out[1]);
  pid_ = pid;
  // Wait for "ready PORT".
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[128];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (line.rfind("ready ", 0) != 0) {
    stop();
    throw std::runtime_error("the TDS test server did not start: " + line + readFile(err_path));
  }
  port_ = std::atoi(line.c_str() + 6);
}

void TdsTestServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // A server that does not stop within ten seconds is killed, so that a
  // suite never hangs in its teardown.
  for (int waited_ms = 0;; waited_ms += 20) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (waited_ms == 10000) kill(pid_, SIGKILL);
    usleep(20000);
  }
  pid_ = -1;
}

void TdsTestServer::restart() {
  stop();
  start();
}

std::string TdsTestServer::connectionString(const std::string& database) const {
  return "Driver=FreeTDS;Server=" + host_ + ";Port=" + std::to_string(port_) + ";Database=" + braced(database) +
         ";Uid=" + braced(options_.user) + ";Pwd=" + braced(options_.password) + ";TDS_Version=7.4;ClientCharset=UTF-8;";
}

std::string TdsTestServer::certificatePath() const {
  if (options_.tls == Tls::off) return {};
  return data_dir_ + "/tls/cert.pem";
}

std::string TdsTestServer::writeFreetdsConf(const std::string& ca_file) const {
  const std::string path = root_dir_ + "/freetds.conf";
  std::ofstream out(path, std::ios::trunc);
  out << "[ferrolink-tds]\n\thost = " << host_ << "\n\tport = " << port_ << "\n\ttds version = 7.4\n\tca file = "
      << ca_file << "\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TdsTestServer::servernameConnectionString(const std::string& database) const {
  return "Driver=FreeTDS;Servername=ferrolink-tds;Database=" + braced(database) + ";Uid=" + braced(options_.user) +
         ";Pwd=" + braced(options_.password) + ";ClientCharset=UTF-8;";
}

std::vector<std::string> TdsTestServer::loggedStatements() const {
  std::vector<std::string> lines;
  std::ifstream in(log_path_);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace ferrolink::testing
