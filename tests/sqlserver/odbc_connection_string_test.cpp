// The ODBC layer's reading of the program's SQL Server connection string and
// what it hands to the driver.
#include <gtest/gtest.h>

#include "platform/data_access.h"
#include "platform/odbc/odbc_connection_string.h"
#include "platform/odbc/odbc_driver_resolution.h"

namespace ferrolink::data::odbc {
namespace {

TEST(ProgramLayout, RecoversValuesHoldingSemicolonsBracesAndEquals) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=db1,1433;Database=Sales;Uid=sa;Pwd=a;b}=c{;;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->driver, "{SQL Server}");
  EXPECT_EQ(login->server, "db1,1433");
  EXPECT_EQ(login->database, "Sales");
  EXPECT_EQ(login->user, "sa");
  EXPECT_EQ(login->password, "a;b}=c{;");
}

TEST(ProgramLayout, PasswordMayRepeatTheKeysThatPrecedeIt) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=x;Uid=y;Pwd=z;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "u");
  EXPECT_EQ(login->password, "x;Uid=y;Pwd=z");
}

TEST(ProgramLayout, EmptyValuesStayEmpty) {
  const auto login = ParseProgramLayout("Driver={SQL Server};Server=h,;Database=;Uid=;Pwd=;");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->server, "h,");
  EXPECT_EQ(login->database, "");
  EXPECT_EQ(login->user, "");
  EXPECT_EQ(login->password, "");
}

TEST(ProgramLayout, OtherStringsAreNotTakenForIt) {
  EXPECT_FALSE(ParseProgramLayout("DSN=x;UID=a;PWD=b"));
  EXPECT_FALSE(ParseProgramLayout("Driver={SQL Server};Database=d;Server=h;Uid=u;Pwd=p;"));
}

TEST(StandardSplit, BracedValuesKeepSemicolonsAndDoubledBraces) {
  const auto attrs = SplitOdbcConnectionString("Driver={SQL Server};PWD={a;b}}c};UID= sa ;;Database=x");
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[0].value, "SQL Server");
  EXPECT_EQ(attrs[1].key, "PWD");
  EXPECT_EQ(attrs[1].value, "a;b}c");
  EXPECT_EQ(attrs[2].value, " sa ");
  EXPECT_EQ(attrs[3].value, "x");
}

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

TEST(BraceValue, DoubledStyleDoublesClosingBraces) {
  EXPECT_EQ(BraceValue("a}b;c"), "{a}}b;c}");
  EXPECT_EQ(BraceValue(""), "{}");
}

TEST(BraceValue, FreeTdsStyleKeepsBracesAndRefusesTheOneSequenceItCannotRead) {
  EXPECT_EQ(BraceValue("a}b;c}", BraceStyle::FreeTds), "{a}b;c}}");
  EXPECT_THROW(BraceValue("a};b", BraceStyle::FreeTds), DataError);
}

TEST(DriverString, FreeTdsGetsServerAndPortApartAndUnicodeSettings) {
  ProgramLogin login{"{SQL Server}", "127.0.0.1,15433", "Sales", "sa", "p;w"};
  EXPECT_EQ(BuildDriverConnectionString(login, "FreeTDS", true),
            "Driver={FreeTDS};Server={127.0.0.1};Port={15433};Database={Sales};UID={sa};PWD={p;w};"
            "TDS_Version=7.4;ClientCharset=UTF-8;");
}

TEST(DriverString, FreeTdsWithAnInstanceAndNoPortAsksTheBrowser) {
  ProgramLogin login{"{SQL Server}", "box\\SQLEXPRESS", "d", "u", "p"};
  const std::string s = BuildDriverConnectionString(login, "FreeTDS", true);
  EXPECT_NE(s.find("Server={box\\SQLEXPRESS};"), std::string::npos);
  EXPECT_EQ(s.find("Port="), std::string::npos);
}

TEST(DriverString, MicrosoftDriverKeepsHostCommaPort) {
  ProgramLogin login{"{SQL Server}", "box\\INST,1500", "d", "u", "p}"};
  EXPECT_EQ(BuildDriverConnectionString(login, "ODBC Driver 18 for SQL Server", false),
            "Driver={ODBC Driver 18 for SQL Server};Server={box\\INST,1500};Database={d};UID={u};PWD={p}}};"
            "Encrypt=no;");
}

TEST(Translate, SqlServerDriverIsResolvedAndOtherDriversPassThrough) {
  auto freetds = [] { return ResolvedDriver{"FreeTDS", true}; };
  EXPECT_EQ(TranslateConnectionString("Driver={SQL Server};Server=h;Database=d;Uid=u;Pwd=p;", freetds),
            "Driver={FreeTDS};Server={h};Database={d};UID={u};PWD={p};TDS_Version=7.4;ClientCharset=UTF-8;");
  // Keys in another order are still the classic driver's keys.
  EXPECT_EQ(TranslateConnectionString("Pwd=p;Uid=u;Driver={SQL Server};Server=h,1;Database=d", freetds),
            "Driver={FreeTDS};Server={h};Port={1};Database={d};UID={u};PWD={p};TDS_Version=7.4;ClientCharset=UTF-8;");
  const std::string other = "Driver={FreeTDS};Server=h;Port=1;UID=u;PWD=p;";
  EXPECT_EQ(TranslateConnectionString(other, [] () -> ResolvedDriver { throw DataError("not asked"); }), other);
}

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
