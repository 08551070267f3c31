// ODBC back end, connection-string layer (see the header for the why).
#include "platform/odbc/odbc_connection_string.h"

#include "platform/data_access.h"
#include "platform/odbc/odbc_driver_resolution.h"

#include <algorithm>
#include <cctype>

namespace ferrolink::data::odbc {

namespace {

// Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Blanks are cut from both ends only; " a b " gives "a b", and a text of blanks gives "".
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Case-insensitive find of `needle` in `text` from `from`.
size_t FindNoCase(const std::string& text, const std::string& needle, size_t from) {
  if (needle.size() > text.size()) return std::string::npos;
  // A `from` past the last possible start skips the loop and gives npos.
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < needle.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(text[i + k])) ==
             std::tolower(static_cast<unsigned char>(needle[k]));
    if (same) return i;
  }
  return std::string::npos;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix, size_t at = 0) {
  // The length test comes first, so substr never reads past the end; e.g. "driver={x}" at 0
  // matches "Driver=".
  return text.size() >= at + prefix.size() && FindNoCase(text.substr(at, prefix.size()), prefix, 0) == 0;
}

}  // namespace

std::vector<ConnectionAttribute> SplitOdbcConnectionString(const std::string& text) {
  std::vector<ConnectionAttribute> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ';') ++i;
    if (i >= text.size()) break;
    const size_t eq = text.find('=', i);
    // A trailing piece without "=" is dropped along with anything after it.
    if (eq == std::string::npos) break;
    ConnectionAttribute attr;
    attr.key = Trim(text.substr(i, eq - i));
    size_t p = eq + 1;
    if (p < text.size() && text[p] == '{') {
      // Braced: runs to a "}" that is not doubled.
      ++p;
      std::string value;
      // An unclosed brace takes the value to the end of the text.
      while (p < text.size()) {
        if (text[p] == '}') {
          if (p + 1 < text.size() && text[p + 1] == '}') {
            value += '}';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        value += text[p++];
      }
      attr.value = value;
      const size_t semi = text.find(';', p);
      // Anything between the closing brace and the next ";" is dropped: "Pwd={a}}b}x;" gives
      // "a}b".
      i = semi == std::string::npos ? text.size() : semi + 1;
    } else {
      const size_t semi = text.find(';', p);
      // An unbraced value keeps its blanks; only the key is trimmed.
      attr.value = text.substr(p, (semi == std::string::npos ? text.size() : semi) - p);
      i = semi == std::string::npos ? text.size() : semi + 1;
    }
    out.push_back(std::move(attr));
  }
  return out;
}

std::optional<ProgramLogin> ParseProgramLayout(const std::string& text) {
  if (!StartsWithNoCase(text, "Driver=")) return std::nullopt;
  ProgramLogin login;
  // 7, 8, 10 and 5 are the lengths of "Driver=", ";Server=", ";Database=", and of ";Uid=" and
  // ";Pwd=".
  size_t p = 7;
  size_t driver_end;
  if (p < text.size() && text[p] == '{') {
    // A braced driver ends at its first "}" and keeps both braces in login.driver.
    driver_end = text.find('}', p);
    if (driver_end == std::string::npos) return std::nullopt;
    ++driver_end;
  } else {
    driver_end = text.find(';', p);
    if (driver_end == std::string::npos) return std::nullopt;
  }
  login.driver = text.substr(p, driver_end - p);
  if (!StartsWithNoCase(text, ";Server=", driver_end)) return std::nullopt;
  const size_t server_at = driver_end + 8;
  // Each key is searched only after the one before it, so server, database and user end at the
  // first following key and cannot hold it; only the password, which takes the rest, can.
  const size_t database_key = FindNoCase(text, ";Database=", server_at);
  if (database_key == std::string::npos) return std::nullopt;
  const size_t uid_key = FindNoCase(text, ";Uid=", database_key + 10);
  if (uid_key == std::string::npos) return std::nullopt;
  const size_t pwd_key = FindNoCase(text, ";Pwd=", uid_key + 5);
  if (pwd_key == std::string::npos) return std::nullopt;
  login.server = text.substr(server_at, database_key - server_at);
  login.database = text.substr(database_key + 10, uid_key - database_key - 10);
  login.user = text.substr(uid_key + 5, pwd_key - uid_key - 5);
  // E.g. "Driver={SQL Server};Server=h,1433;Database=D;Uid=u;Pwd=a;b;" gives password "a;b".
  std::string password = text.substr(pwd_key + 5);
  // The builder closes the string with ";": that one is not the password's.
  if (!password.empty() && password.back() == ';') password.pop_back();
  SplitEncryptionTail(password, login);
  return login;
}

namespace {

// These lists hold exactly the non-empty words EncryptionOf accepts, so a tail split off here
// never makes EncryptionOf throw.
const char* const kEncryptWords[] = {"off", "no", "false", "optional", "request", "require", "yes", "true",
                                     "mandatory", "strict"};
const char* const kTrustWords[] = {"yes", "no", "true", "false"};

template <size_t N>
bool OneOf(const std::string& word, const char* const (&words)[N]) {
  const std::string w = Lower(word);
  for (const char* k : words)
    if (w == k) return true;
  return false;
}

}  // namespace

void SplitEncryptionTail(const std::string& text, ProgramLogin& login) {
  login.password = text;
  const std::string trust_key = ";TrustServerCertificate=";
  // The keys are matched case-sensitively and the last pair wins; the trust word must be the whole
  // remainder, which holds because ParseProgramLayout has already removed the closing ";".
  const size_t trust_at = text.rfind(trust_key);
  if (trust_at == std::string::npos) return;
  const std::string trust = text.substr(trust_at + trust_key.size());
  if (!OneOf(trust, kTrustWords)) return;
  const std::string encrypt_key = ";Encrypt=";
  const std::string head = text.substr(0, trust_at);
  const size_t encrypt_at = head.rfind(encrypt_key);
  if (encrypt_at == std::string::npos) return;
  const std::string encrypt = head.substr(encrypt_at + encrypt_key.size());
  // Any unknown word leaves the whole text as the password:
  // "p;Encrypt=yes;TrustServerCertificate=no" splits into "p", "yes" and "no", but with "maybe" in
  // place of "yes" nothing is split.
  if (!OneOf(encrypt, kEncryptWords)) return;
  login.password = head.substr(0, encrypt_at);
  login.encrypt = encrypt;
  login.trust = trust;
}

EncryptionChoice EncryptionOf(const ProgramLogin& login) {
  EncryptionChoice choice;
  // An empty or absent word means request; the text is trimmed and lowercased before it is
  // compared.
  const std::string e = Lower(Trim(login.encrypt));
  if (e.empty() || e == "request") choice.level = EncryptionChoice::kRequest;
  else if (e == "off" || e == "no" || e == "false" || e == "optional") choice.level = EncryptionChoice::kOff;
  else if (e == "require" || e == "yes" || e == "true" || e == "mandatory" || e == "strict")
    choice.level = EncryptionChoice::kRequire;
  else
    throw DataError("The encryption setting \"" + login.encrypt + "\" is not one of off, request or require.");
  const std::string t = Lower(Trim(login.trust));
  // An empty trust word means the certificate is trusted, so a string with no such key still
  // reaches every server the classic driver reached.
  if (t.empty() || t == "yes" || t == "true") choice.trust_server_certificate = true;
  else if (t == "no" || t == "false") choice.trust_server_certificate = false;
  else
    throw DataError("The setting TrustServerCertificate=\"" + login.trust + "\" is neither yes nor no.");
  return choice;
}

const char* FreeTdsEncryptionWord(EncryptionChoice::Level level) {
  switch (level) {
    case EncryptionChoice::kOff: return "off";
    case EncryptionChoice::kRequire: return "require";
    case EncryptionChoice::kRequest: break;
  }
  // kRequest and any other value give "request".
  return "request";
}

ServerAddress ParseServerAddress(const std::string& server) {
  ServerAddress address;
  std::string rest = Trim(server);
  // Steps run in this order: "tcp:" dropped, port after the last comma, instance after the first
  // backslash, then local aliases; "tcp:.\SQLEXPRESS,1433" gives host "localhost", instance
  // "SQLEXPRESS" and port "1433".
  if (StartsWithNoCase(rest, "tcp:")) rest = rest.substr(4);
  const size_t comma = rest.rfind(',');
  if (comma != std::string::npos) {
    address.port = Trim(rest.substr(comma + 1));
    rest = Trim(rest.substr(0, comma));
  }
  const size_t backslash = rest.find('\\');
  if (backslash != std::string::npos) {
    address.instance = rest.substr(backslash + 1);
    rest = rest.substr(0, backslash);
  }
  const std::string lower = Lower(rest);
  if (lower.empty() || lower == "." || lower == "(local)" || lower == "(localdb)") rest = "localhost";
  address.host = rest;
  return address;
}

std::string BraceValue(const std::string& value, BraceStyle style) {
  // FreeTDS ends a value at "}" followed by ";", so such a value cannot be carried and throws; a
  // lone "}" passes as it stands.
  if (style == BraceStyle::FreeTds) {
    if (value.find("};") != std::string::npos)
      throw DataError("The FreeTDS driver cannot be given a login value that contains \"};\".", kEFail,
                      "HY000");
    return "{" + value + "}";
  }
  std::string out = "{";
  // Each "}" is doubled: "a}b" gives "{a}}b}".
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

bool NamesSqlServerDriver(const std::string& driver_value) {
  std::string v = Lower(Trim(driver_value));
  // Surrounding braces count only when both are present, after the text is trimmed and lowercased.
  if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
  return v == "sql server";
}

std::string BuildDriverConnectionString(const ProgramLogin& login, const std::string& driver,
                                        bool is_freetds, const std::string& freetds_section) {
  const ServerAddress address = ParseServerAddress(login.server);
  const EncryptionChoice encryption = EncryptionOf(login);
  const BraceStyle style = is_freetds ? BraceStyle::FreeTds : BraceStyle::Doubled;
  auto braced = [&](const std::string& v) { return BraceValue(v, style); };
  std::string out = "Driver=" + braced(driver) + ";";
  // With a section, the settings file supplies server, port and certificate check, and the Server
  // and Port keys are left out.
  if (is_freetds && !freetds_section.empty()) {
    out += "Servername=" + braced(freetds_section) + ";";
  } else if (is_freetds) {
    // FreeTDS takes the port apart; with an instance and no port it asks
    // the SQL Server Browser for the instance's port.
    std::string server = address.host;
    // An explicit port wins: host "db" with instance "I" gives "Server={db\I};" with no port, but
    // "Server={db};Port={1433};" when a port is given.
    if (!address.instance.empty() && address.port.empty()) server += "\\" + address.instance;
    out += "Server=" + braced(server) + ";";
    if (!address.port.empty()) out += "Port=" + braced(address.port) + ";";
  } else {
    std::string server = address.host;
    if (!address.instance.empty()) server += "\\" + address.instance;
    // Microsoft's form keeps both parts together: "db\I,1433".
    if (!address.port.empty()) server += "," + address.port;
    out += "Server=" + braced(server) + ";";
  }
  // Database, user and password are always braced, so an empty one goes as "{}".
  out += "Database=" + braced(login.database) + ";";
  out += "UID=" + braced(login.user) + ";";
  out += "PWD=" + braced(login.password) + ";";
  if (is_freetds) {
    // 7.4 is what current servers speak; UTF-8 on the client side keeps
    // every character of nvarchar data.
    out += "TDS_Version=7.4;ClientCharset=UTF-8;";
    out += std::string("Encryption=") + FreeTdsEncryptionWord(encryption.level) + ";";
  } else {
    // Microsoft's drivers 18+ encrypt by default and refuse unknown
    // certificates; the classic driver never did. They know no "request":
    // "no" still encrypts when the server demands it.
    out += encryption.level == EncryptionChoice::kRequire ? "Encrypt=yes;" : "Encrypt=no;";
    if (encryption.trust_server_certificate) out += "TrustServerCertificate=yes;";
  }
  return out;
}

std::string TranslateConnectionString(const std::string& text, const std::function<ResolvedDriver()>& resolve) {
  // Returns only the driver string and drops the recovered login.
  return ResolveConnectionString(text, resolve).driver_string;
}

ResolvedConnection ResolveConnectionString(const std::string& text, const std::function<ResolvedDriver()>& resolve) {
  ResolvedConnection out;
  // The fixed layout is tried first because only it recovers values that hold ";" unquoted.
  std::optional<ProgramLogin> login = ParseProgramLayout(text);
  if (!login) {
    // Keys in another order or spelling: read them the standard way.
    ProgramLogin found;
    bool has_driver = false;
    for (const auto& a : SplitOdbcConnectionString(text)) {
      const std::string key = Lower(a.key);
      // Aliases share one field, and a later duplicate key overwrites the earlier value.
      if (key == "driver") found.driver = a.value, has_driver = true;
      else if (key == "server" || key == "address" || key == "data source") found.server = a.value;
      else if (key == "database" || key == "initial catalog") found.database = a.value;
      else if (key == "uid" || key == "user id") found.user = a.value;
      else if (key == "pwd" || key == "password") found.password = a.value;
      else if (key == "encrypt") found.encrypt = a.value;
      else if (key == "trustservercertificate") found.trust = a.value;
    }
    // A string without the classic driver goes out unchanged with no login, so open keeps no
    // bulk-copy login for it.
    if (!has_driver || !NamesSqlServerDriver(found.driver)) {
      out.driver_string = text;
      return out;
    }
    login = found;
  }
  // Only the fixed layout reaches this branch, since it accepts any driver name; that driver is
  // kept without its braces, and the string is still rebuilt from the recovered values.
  if (!NamesSqlServerDriver(login->driver)) {
    std::string driver = login->driver;
    if (driver.size() >= 2 && driver.front() == '{' && driver.back() == '}') driver = driver.substr(1, driver.size() - 2);
    out.driver = driver;
    out.is_freetds = IsFreeTdsDriver(driver);
  } else {
    // The resolve callback is called only when the string names the classic driver.
    const ResolvedDriver chosen = resolve();
    out.driver = chosen.driver;
    out.is_freetds = chosen.is_freetds;
  }
  out.driver_string = BuildDriverConnectionString(*login, out.driver, out.is_freetds);
  out.login = login;
  return out;
}

}  // namespace ferrolink::data::odbc
