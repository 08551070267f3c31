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
  // Encryption the server offers in its pre-login answer (serve --tls).
  enum class Tls {
    off,      // no encryption at all
    offer,    // a client asking for it gets the whole connection encrypted
    require,  // every connection encrypted; a client that cannot is turned away
  };

  struct Options {
    std::string user = "ferrolink";
    std::string password = "Secret;1";
    bool require_login = true;  // false: any user and password log in
    // Non-empty: the server also answers SQL Server Browser requests for
    // this instance name on UDP 127.0.0.1:1434 (the only port FreeTDS asks),
    // so "127.0.0.1\\NAME" without a port reaches it. The constructor
    // throws when that port is taken (one such server at a time).
    std::string instance;
    // With offer or require the server makes a self-signed certificate for
    // localhost/127.0.0.1 (certificatePath()). Clients ask for encryption with
    // "Encryption=require;" in the connection string; FreeTDS checks the
    // certificate only when freetds.conf names a "ca file" (see
    // writeFreetdsConf), otherwise it takes any certificate.
    Tls tls = Tls::off;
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
  int pid() const { return pid_; }  // the server process, for its CPU time in benchmarks

  // A DSN-less ODBC connection string for FreeTDS (TDS 7.4, UTF-8); a value
  // holding ';' is braced (FreeTDS cannot take a '}' inside braces).
  std::string connectionString(const std::string& database = "master") const;

  // The server's certificate (PEM); empty when it runs without TLS.
  std::string certificatePath() const;

  // Writes a freetds.conf with one section, [ferrolink-tds], that reaches
  // this server (host, port, TDS 7.4) with `ca file = ca_file` (a PEM file
  // that is trusted, or "system" for the system's authorities, which refuse
  // the self-signed certificate), and returns its path. FreeTDS reads the
  // file named by the environment variable FREETDSCONF at every connect, and
  // checks certificates only for a connection that names such a section
  // (servernameConnectionString); with Server=host it takes any certificate.
  std::string writeFreetdsConf(const std::string& ca_file) const;
  // connectionString() through the section above ("Servername=ferrolink-tds").
  std::string servernameConnectionString(const std::string& database = "master") const;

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
