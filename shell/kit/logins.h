// The two logins, read afresh from the connection window at each use.
#pragma once

#include <QString>

namespace ferrolink {

// `SqlServerLogin`: Text1 server, Text9 port, Text2 user, Text3 password,
// Text4 database, Check6 "Local Connection", and the encryption: Combo1
// "Encrypt:" ("off", "request" or "require") and Check7 "Trust server
// certificate". The default, request with the certificate trusted, encrypts
// whenever the server can and still reaches every server the classic driver
// reached (it never checked a certificate).
struct SqlServerLogin {
  QString server, port, user, password, database;
  bool local = false;
  QString encrypt = QStringLiteral("request");
  bool trust_server_certificate = true;
};

// `AccessSource`: Text5 file path, Text6 database password.
struct AccessSource {
  QString path, password;
};

// Where the current login values come from: the connection window's fields
// (Form1 implements it), or a fixed set in tests and headless runs.
class LoginFields {
 public:
  virtual ~LoginFields() = default;
  virtual SqlServerLogin sqlServerLogin() const = 0;
  virtual AccessSource accessSource() const = 0;
};

// Fixed values, for tests and the headless command line.
class FixedLoginFields final : public LoginFields {
 public:
  FixedLoginFields(SqlServerLogin sql, AccessSource access) : sql_(std::move(sql)), access_(std::move(access)) {}
  SqlServerLogin sqlServerLogin() const override { return sql_; }
  AccessSource accessSource() const override { return access_; }
  SqlServerLogin& sql() { return sql_; }
  AccessSource& access() { return access_; }

 private:
  SqlServerLogin sql_;
  AccessSource access_;
};

}  // namespace ferrolink
