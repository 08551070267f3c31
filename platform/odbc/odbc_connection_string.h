// ODBC back end, connection-string layer: turns the program's SQL Server
// connection string into the string handed to the installed driver.
//
// The program builds "Driver={SQL Server};Server=...;Database=...;Uid=...;
// Pwd=...;" by plain concatenation, so a password holding ";" or "}" arrives
// unquoted. This layer recovers each value by the known key order, resolves
// "{SQL Server}" to a driver that exists on this machine, splits
// "host,port" and "host\instance", and writes every value braced so that the
// driver receives it intact. Pure functions; no ODBC calls here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc/odbc_driver_resolution.h"

namespace ferrolink::data::odbc {

// One key=value pair as it stood in the string (key without surrounding
// blanks, value unquoted).
struct ConnectionAttribute {
  std::string key;
  std::string value;
};

// Splits a standard ODBC connection string: pairs separated by ";", a value
// enclosed in {} may hold ";" and writes "}" as "}}". Keys keep their order.
std::vector<ConnectionAttribute> SplitOdbcConnectionString(const std::string& text);

// The values of the program's own layout
// "Driver={SQL Server};Server=S;Database=D;Uid=U;Pwd=P;", recovered even when
// they hold ";", "=" or braces: each value runs to the next key of the
// layout, and the password (last) runs to the final ";". Empty when the text
// does not have that layout.
//
// The encryption choice follows the password as ";Encrypt=<word>;
// TrustServerCertificate=<word>" when the program writes it (only then:
// the classic layout stays as it was). A password that itself ends in such a
// pair is followed by the pair, so the last pair is always the choice.
struct ProgramLogin {
  std::string driver;    // as written, e.g. "{SQL Server}"
  std::string server;    // "host", "host,port", "host\instance"
  std::string database;
  std::string user;
  std::string password;
  std::string encrypt;   // as written, empty when absent
  std::string trust;     // TrustServerCertificate as written, empty when absent
};
std::optional<ProgramLogin> ParseProgramLayout(const std::string& text);

// Splits "<password>;Encrypt=<e>;TrustServerCertificate=<t>" when the text
// ends in such a pair of known words; otherwise the whole text is the
// password.
void SplitEncryptionTail(const std::string& text, ProgramLogin& login);

// The connection's encryption: FreeTDS's three levels and whether any
// certificate is accepted. No Encrypt key means "request" with the
// certificate trusted: encrypted whenever the server can, and every server
// the classic driver reached is still reached.
struct EncryptionChoice {
  enum Level { kOff, kRequest, kRequire };
  Level level = kRequest;
  bool trust_server_certificate = true;
  bool operator==(const EncryptionChoice&) const = default;
};
// Reads the login's words ("off"/"request"/"require", and the other drivers'
// "no"/"optional"/"yes"/"mandatory"/"strict"; "yes"/"no" for trust). Throws
// DataError naming a word it does not know.
EncryptionChoice EncryptionOf(const ProgramLogin& login);
const char* FreeTdsEncryptionWord(EncryptionChoice::Level level);

// Server text split into its parts. "tcp:" is dropped, "(local)", "." and
// "localhost" mean this machine, "host,port" gives the port and
// "host\instance" the instance (an explicit port wins over the instance).
struct ServerAddress {
  std::string host;
  std::string instance;  // empty when none
  std::string port;      // digits as typed, empty when none
};
ServerAddress ParseServerAddress(const std::string& server);

// How a driver reads a braced value. The ODBC rule (Microsoft's drivers)
// doubles a "}" inside; FreeTDS instead ends the value at the first "}"
// followed by ";" or the end, and takes every other "}" as it stands.
enum class BraceStyle { Doubled, FreeTds };

// {value} in the driver's style. Throws DataError for a value the style
// cannot carry (FreeTDS: one holding "};").
std::string BraceValue(const std::string& value, BraceStyle style = BraceStyle::Doubled);

// What the driver actually gets. `driver` is the resolved driver (a name
// registered in odbcinst or a library path); `is_freetds` selects FreeTDS's
// keywords (Server and Port apart, TDS_Version, ClientCharset).
// The encryption goes as FreeTDS's "Encryption=" or Microsoft's "Encrypt=" and
// "TrustServerCertificate=". With `freetds_section` set, FreeTDS reads the
// server, port, encryption and certificate check from that section of its
// settings file (FreeTdsConf) instead of the Server and Port keys.
std::string BuildDriverConnectionString(const ProgramLogin& login, const std::string& driver,
                                        bool is_freetds, const std::string& freetds_section = {});

// True when the Driver value names the classic SQL Server driver
// ("{SQL Server}" or "SQL Server", any case), which this layer resolves.
bool NamesSqlServerDriver(const std::string& driver_value);

// The whole translation. A string naming "{SQL Server}" (the program's
// layout, or its keys in any order) gets the driver `resolve` picks; a
// string naming any other driver or a DSN is passed on unchanged.
std::string TranslateConnectionString(const std::string& text, const std::function<ResolvedDriver()>& resolve);

// The same, keeping what was recovered: the login and the driver, when the
// string named the classic driver or its keys; empty `login` otherwise.
struct ResolvedConnection {
  std::string driver_string;
  std::optional<ProgramLogin> login;
  std::string driver;  // the driver named in driver_string
  bool is_freetds = false;
};
ResolvedConnection ResolveConnectionString(const std::string& text, const std::function<ResolvedDriver()>& resolve);

}  // namespace ferrolink::data::odbc
