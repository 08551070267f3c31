// The TDS test server for the suites: starts tests/tds/serve on a free
// loopback port with a temporary data folder, waits for it to listen, tells
// the connection details, and stops it (and removes the folder) on
// destruction. The server speaks SQL Server's protocol to the FreeTDS ODBC
// driver; see tests/tds/README.md for what it implements.
#pragma once

#include <string>
#include <vector>

namespace ferrolink::testing {

class TdsTestServer {
 public:
  struct Options {
    std::string user = "ferrolink";
    std::string password = "Secret;1";
    bool require_login = true;  // false: any user and password log in
    // Non-empty: the server also answers SQL Server Browser requests for
    // this instance name on UDP 127.0.0.1:1434 (the only port FreeTDS asks),
    // so "127.0.0.1\\NAME" without a port reaches it. The constructor
    // throws when that port is taken (one such server at a time).
    std::string instance;
    // "offer" or "require": the server offers TLS in its pre-login answer
    // (require: refuses a client that will not encrypt), with a self-signed
    // certificate it makes in its data folder (certificatePath()).
    std::string tls;
  };

  // Starts the server; throws std::runtime_error when it does not come up.
  TdsTestServer();
  explicit TdsTestServer(Options options);
  ~TdsTestServer();
  TdsTestServer(const TdsTestServer&) = delete;
  TdsTestServer& operator=(const TdsTestServer&) = delete;

  const std::string& host() const { return host_; }  // "127.0.0.1"
  int port() const { return port_; }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  const std::string& dataDir() const { return data_dir_; }
  const std::string& logPath() const { return log_path_; }
  std::string certificatePath() const { return data_dir_ + "/tls/cert.pem"; }
  int pid() const { return pid_; }  // the server process, for its CPU time in benchmarks

  // A DSN-less ODBC connection string for FreeTDS (TDS 7.4, UTF-8); a value
  // holding ';' is braced (FreeTDS cannot take a '}' inside braces).
  std::string connectionString(const std::string& database = "master") const;

  // Every batch and RPC call received so far, one entry each, in order
  // (newlines inside a batch are kept as the two characters \n).
  std::vector<std::string> loggedStatements() const;

  // Stops the server (it writes its data first) and starts it again on the
  // same data folder; the port may change.
  void restart();
  void stop();

 private:
  void start();

  Options options_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  int pid_ = -1;
  std::string root_dir_;
  std::string data_dir_;
  std::string log_path_;
};

}  // namespace ferrolink::testing
