// The ODBC layer's reading of the program's SQL Server connection string and
// what it hands to the driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "platform/odbc/freetds_conf.h"

#include "platform/data_access.h"
#include "platform/odbc/odbc_connection_string.h"
#include "platform/odbc/odbc_driver_resolution.h"

namespace ferrolink::data::odbc {
namespace {

// Keys come in the fixed order Driver, Server, Database, Uid, Pwd. Everything after "Pwd=" up to
// the final ";" is the password, so "Pwd=a;b}=c{;;" yields "a;b}=c{;". Only the last semicolon is
// dropped, and the Driver value keeps its braces.
TEST(ProgramLayout, RecoversValuesHoldingSemicolonsBracesAndEquals) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=db1,1433;Database=Sales;Uid=sa;Pwd=a;b}=c{;;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->driver, "{SQL Server}");
  EXPECT_EQ(login->server, "db1,1433");
  EXPECT_EQ(login->database, "Sales");
  EXPECT_EQ(login->user, "sa");
  EXPECT_EQ(login->password, "a;b}=c{;");
}

// Once "Pwd=" is reached no further key is read, so the later "Uid=y" does not change the user.
TEST(ProgramLayout, PasswordMayRepeatTheKeysThatPrecedeIt) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=x;Uid=y;Pwd=z;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "u");
  EXPECT_EQ(login->password, "x;Uid=y;Pwd=z");
}

// An empty value is kept as empty rather than treated as missing, and "h," stays as written for
// the address parser to split.
TEST(ProgramLayout, EmptyValuesStayEmpty) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=h,;Database=;Uid=;Pwd=;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->server, "h,");
  EXPECT_EQ(login->database, "");
  EXPECT_EQ(login->user, "");
  EXPECT_EQ(login->password, "");
}

// A DSN string and the classic keys in another order (Database before Server) are both rejected by
// this fixed-order reader.
TEST(ProgramLayout, OtherStringsAreNotTakenForIt) {
  EXPECT_FALSE(ParseProgramLayout("DSN=x;UID=a;PWD=b"));
  EXPECT_FALSE(ParseProgramLayout("Driver={SQL Server};Database=d;Server=h;Uid=u;Pwd=p;"));
}

// Standard ODBC rules: braces protect semicolons, "}}" inside braces stands for one "}", spaces
// around a value are kept, and the empty pair ";;" adds no attribute. Five segments therefore give
// four attributes.
TEST(StandardSplit, BracedValuesKeepSemicolonsAndDoubledBraces) {
  const auto attrs = SplitOdbcConnectionString("Driver={SQL Server};PWD={a;b}}c};UID= sa ;;Database=x");
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[0].value, "SQL Server");
  EXPECT_EQ(attrs[1].key, "PWD");
  EXPECT_EQ(attrs[1].value, "a;b}c");
  EXPECT_EQ(attrs[2].value, " sa ");
  EXPECT_EQ(attrs[3].value, "x");
}

// A comma separates the port and a backslash the instance, and a "tcp:" prefix is dropped.
// "(local)" and "." both become localhost, and a trailing comma leaves the port empty.
TEST(ServerAddress, PortInstanceAndLocalNames) {
  auto a = ParseServerAddress("db1,1433");
  EXPECT_EQ(a.host, "db1");
  EXPECT_EQ(a.port, "1433");
  EXPECT_EQ(a.instance, "");
  a = ParseServerAddress("localhost\\SQLEXPRESS");
  EXPECT_EQ(a.host, "localhost");
  EXPECT_EQ(a.instance, "SQLEXPRESS");
  EXPECT_EQ(a.port, "");
  a = ParseServerAddress("tcp:box\\INST,1500");
  EXPECT_EQ(a.host, "box");
  EXPECT_EQ(a.instance, "INST");
  EXPECT_EQ(a.port, "1500");
  EXPECT_EQ(ParseServerAddress("(local)").host, "localhost");
  EXPECT_EQ(ParseServerAddress(".").host, "localhost");
  a = ParseServerAddress("h,");  // "Local Connection" off with an empty port
  EXPECT_EQ(a.host, "h");
  EXPECT_EQ(a.port, "");
}

// Each "}" is doubled before the value is wrapped in braces, so "a}b;c" becomes "{a}}b;c}".
TEST(BraceValue, DoubledStyleDoublesClosingBraces) {
  EXPECT_EQ(BraceValue("a}b;c"), "{a}}b;c}");
  EXPECT_EQ(BraceValue(""), "{}");
}

// FreeTDS style copies "}" unchanged. "};" inside a value would read as its end, so that one
// sequence throws instead of being sent.
TEST(BraceValue, FreeTdsStyleKeepsBracesAndRefusesTheOneSequenceItCannotRead) {
  EXPECT_EQ(BraceValue("a}b;c}", BraceStyle::FreeTds), "{a}b;c}}");
  EXPECT_THROW(BraceValue("a};b", BraceStyle::FreeTds), DataError);
}

TEST(DriverString, FreeTdsGetsServerAndPortApartAndUnicodeSettings) {
  ProgramLogin login{"{SQL Server}", "127.0.0.1,15433", "Sales", "sa", "p;w", "", ""};
  EXPECT_EQ(BuildDriverConnectionString(login, "FreeTDS", true),
            "Driver={FreeTDS};Server={127.0.0.1};Port={15433};Database={Sales};UID={sa};PWD={p;w};"
            "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request;");
}

// With an instance and no port, the Server value keeps "box\SQLEXPRESS" and no Port key is
// written, so the instance's port is looked up from the server.
TEST(DriverString, FreeTdsWithAnInstanceAndNoPortAsksTheBrowser) {
  ProgramLogin login{"{SQL Server}", "box\\SQLEXPRESS", "d", "u", "p", "", ""};
  const std::string s = BuildDriverConnectionString(login, "FreeTDS", true);
  EXPECT_NE(s.find("Server={box\\SQLEXPRESS};"), std::string::npos);
  EXPECT_EQ(s.find("Port="), std::string::npos);
}

// The Microsoft driver gets the server text unchanged and doubled braces ("p}" becomes "{p}}}").
// With empty encryption fields it gets Encrypt=no and a trusted certificate.
TEST(DriverString, MicrosoftDriverKeepsHostCommaPort) {
  ProgramLogin login{"{SQL Server}", "box\\INST,1500", "d", "u", "p}", "", ""};
  EXPECT_EQ(BuildDriverConnectionString(login, "ODBC Driver 18 for SQL Server", false),
            "Driver={ODBC Driver 18 for SQL Server};Server={box\\INST,1500};Database={d};UID={u};PWD={p}}};"
            "Encrypt=no;TrustServerCertificate=yes;");
}

// The resolver is consulted only for the classic "{SQL Server}" driver. The same keys in any order
// give the same FreeTDS string, with "h,1" split into Server and Port.
TEST(Translate, SqlServerDriverIsResolvedAndOtherDriversPassThrough) {
  auto freetds = [] { return ResolvedDriver{"FreeTDS", true}; };
  EXPECT_EQ(TranslateConnectionString("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=p;", freetds),
            "Driver={FreeTDS};Server={h};Database={d};UID={u};PWD={p};TDS_Version=7.4;ClientCharset=UTF-8;"
            "Encryption=request;");
  // Keys in another order are still the classic driver's keys.
  EXPECT_EQ(TranslateConnectionString("Pwd=p;Uid=u;Driver={SQL Server};Server=h,1;Database=d", freetds),
            "Driver={FreeTDS};Server={h};Port={1};Database={d};UID={u};PWD={p};TDS_Version=7.4;ClientCharset=UTF-8;"
            "Encryption=request;");
  // The resolver throws if called, so equality shows that a string naming another driver passes
  // through untouched and the resolver was never called.
  const std::string other = "Driver={FreeTDS};Server=h;Port=1;UID=u;PWD=p;";
  EXPECT_EQ(TranslateConnectionString(other, [] () -> ResolvedDriver { throw DataError("not asked"); }), other);
}

// A trailing Encrypt/TrustServerCertificate pair is split off the password only when it is the
// last pair and both words are recognized. Without it, the choice is request with the certificate
// trusted.
TEST(Encryption, TheChoiceFollowsThePasswordOnlyAsALastPairOfKnownWords) {
  // absent: request, certificate trusted (what reached a server before still does)
  auto login = ParseProgramLayout("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=p;");
  EXPECT_EQ(EncryptionOf(*login), (EncryptionChoice{EncryptionChoice::kRequest, true}));
  login = ParseProgramLayout("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=p;Encrypt=require;TrustServerCertificate=no;");
  EXPECT_EQ(login->password, "p");
  EXPECT_EQ(EncryptionOf(*login), (EncryptionChoice{EncryptionChoice::kRequire, false}));
  // a password that ends like the pair keeps it when the pair follows
  login = ParseProgramLayout(
      "Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=x;Encrypt=off;TrustServerCertificate=no;Encrypt=off;"
      "TrustServerCertificate=yes;");
  // Only the final pair is taken, so the identical-looking earlier pair stays part of the
  // password.
  EXPECT_EQ(login->password, "x;Encrypt=off;TrustServerCertificate=no");
  EXPECT_EQ(EncryptionOf(*login), (EncryptionChoice{EncryptionChoice::kOff, true}));
  // unknown words are the password's
  login = ParseProgramLayout("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=p;Encrypt=maybe;TrustServerCertificate=no;");
  // "maybe" is not a known level, so the whole tail, pair included, remains the password.
  EXPECT_EQ(login->password, "p;Encrypt=maybe;TrustServerCertificate=no");
  // These words all mean require, whatever their case.
  for (const char* word : {"yes", "Mandatory", "strict", "TRUE"}) {
    ProgramLogin l;
    l.encrypt = word;
    EXPECT_EQ(EncryptionOf(l).level, EncryptionChoice::kRequire) << word;
  }
  // These words all mean off.
  for (const char* word : {"no", "optional", "OFF", "false"}) {
    ProgramLogin l;
    l.encrypt = word;
    EXPECT_EQ(EncryptionOf(l).level, EncryptionChoice::kOff) << word;
  }
  // Unknown words set directly in the fields throw. An empty encrypt with a bad trust word still
  // throws, so trust is checked on its own.
  ProgramLogin bad;
  bad.encrypt = "sometimes";
  EXPECT_THROW(EncryptionOf(bad), DataError);
  bad.encrypt = "";
  bad.trust = "perhaps";
  EXPECT_THROW(EncryptionOf(bad), DataError);
}

// With require and trust off, FreeTDS gets Encryption=require. The Microsoft driver gets
// Encrypt=yes and no TrustServerCertificate key at all.
TEST(Encryption, ReachesEachDriverInItsOwnKeys) {
  ProgramLogin login{"{SQL Server}", "h,1", "d", "u", "p", "require", "no"};
  const std::string freetds = BuildDriverConnectionString(login, "FreeTDS", true);
  EXPECT_NE(freetds.find(";Encryption=require;"), std::string::npos) << freetds;
  const std::string microsoft = BuildDriverConnectionString(login, "ODBC Driver 18 for SQL Server", false);
  EXPECT_NE(microsoft.find(";Encrypt=yes;"), std::string::npos) << microsoft;
  EXPECT_EQ(microsoft.find("TrustServerCertificate"), std::string::npos) << microsoft;
  // a settings section replaces Server and Port for FreeTDS
  const std::string sectioned = BuildDriverConnectionString(login, "FreeTDS", true, "ferrolink-1-1");
  EXPECT_EQ(sectioned.rfind("Driver={FreeTDS};Servername={ferrolink-1-1};Database={d};", 0), 0u) << sectioned;
  EXPECT_EQ(sectioned.find("Port="), std::string::npos);
  // keys in any order name the choice too
  const auto resolved = ResolveConnectionString("Encrypt=off;Pwd=p;Uid=u;Driver={SQL Server};Server=h;Database=d",
                                                [] { return ResolvedDriver{"FreeTDS", true}; });
  ASSERT_TRUE(resolved.login);
  EXPECT_EQ(EncryptionOf(*resolved.login).level, EncryptionChoice::kOff);
  EXPECT_NE(resolved.driver_string.find(";Encryption=off;"), std::string::npos);
}

// Text produces a settings section of tab-indented "key = value" lines. "ca file = system" appears
// only when trust is off, the port and instance each get their own line, and a host containing "#"
// throws.
TEST(Encryption, TheSettingsSectionChecksCertificatesOnlyWhenTrustIsOff) {
  const ServerAddress address{"dbhost", "", "1433"};
  const std::string trusted = FreeTdsConf::Text("s", address, {EncryptionChoice::kRequire, true});
  EXPECT_NE(trusted.find("\tencryption = require\n"), std::string::npos) << trusted;
  EXPECT_EQ(trusted.find("ca file"), std::string::npos);
  const std::string checked = FreeTdsConf::Text("s", address, {EncryptionChoice::kRequest, false});
  EXPECT_NE(checked.find("\tca file = system\n"), std::string::npos) << checked;
  EXPECT_NE(checked.find("\tport = 1433\n"), std::string::npos);
  const std::string named = FreeTdsConf::Text("s", ServerAddress{"box", "SQLEXPRESS", ""}, {});
  EXPECT_NE(named.find("\tinstance = SQLEXPRESS\n"), std::string::npos) << named;
  EXPECT_THROW(FreeTdsConf::Text("s", ServerAddress{"a#b", "", ""}, {}), DataError);
  // the file is private to the user and goes with its owner
  std::string path;
  {
    // Constructing the object writes the file with mode 0600. withEnvironment runs its callback
    // with FREETDSCONF pointing at that file.
    FreeTdsConf conf(address, {EncryptionChoice::kRequire, false});
    path = conf.path();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string seen;
    conf.withEnvironment([&] { seen = getenv("FREETDSCONF"); });
    EXPECT_EQ(seen, path);
  }
  // Once the object has left its block, stat fails, showing the file was deleted with it.
  struct stat gone {};
  EXPECT_NE(stat(path.c_str(), &gone), 0);
}

// "SQL Server" wins over everything, then the highest listed Microsoft driver (18 before 17), and
// FreeTDS only when neither is present.
TEST(DriverChoice, PrefersTheClassicNameThenMicrosoftThenFreeTds) {
  EXPECT_EQ(ChooseSqlServerDriver({"FreeTDS", "SQL Server", "ODBC Driver 18 for SQL Server"}, true)->driver,
            "SQL Server");
  EXPECT_EQ(ChooseSqlServerDriver({"FreeTDS", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"},
                                  true)->driver,
            "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(ChooseSqlServerDriver({"FreeTDS", "ODBC Driver 17 for SQL Server"}, true)->driver,
            "ODBC Driver 17 for SQL Server");
  const auto tds = ChooseSqlServerDriver({"PostgreSQL", "FreeTDS"}, false);
  EXPECT_EQ(tds->driver, "FreeTDS");
  EXPECT_TRUE(tds->is_freetds);
}

// The third argument lists each entry's library. An entry whose library is libtdsodbc.so counts as
// FreeTDS under any name, "SQL Server" included. With no entries and true, the library path itself
// is returned. With only an unrelated driver and false, nothing is returned.
TEST(DriverChoice, FreeTdsIsFoundByItsLibraryUnderAnyNameOrPath) {
  const auto renamed = ChooseSqlServerDriver({"TDS"}, false, {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->driver, "TDS");
  EXPECT_TRUE(renamed->is_freetds);
  // A "SQL Server" entry that is really FreeTDS gets FreeTDS's keywords.
  EXPECT_TRUE(ChooseSqlServerDriver({"SQL Server"}, false, {"libtdsodbc.so"})->is_freetds);
  const auto unregistered = ChooseSqlServerDriver({}, true);
  EXPECT_EQ(unregistered->driver, kFreeTdsLibraryPath);
  EXPECT_TRUE(unregistered->is_freetds);
  EXPECT_FALSE(ChooseSqlServerDriver({"PostgreSQL"}, false));
}

}  // namespace
}  // namespace ferrolink::data::odbc
