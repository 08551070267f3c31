// The ODBC layer against the TDS test server through the real FreeTDS
// driver: logins, every SQL Server type with its ADO code and value, record
// counts, AddNew/Update, transactions, the bulk path and the driver's own
// error texts.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "platform/odbc/odbc_bulk_inserter.h"
#include "platform/odbc/odbc_value_text.h"
#include "tests/sqlserver/sqlserver_server_fixture.h"

namespace ferrolink::testing {
namespace {

using data::DataError;
using data::Value;

// Runs the ODBC layer end to end against SqlServerSuite's TDS test server through the FreeTDS
// driver. Each TEST_F opens connections with connect() or data::NewConnection and runs statements.
// It then compares values, ADO type codes, record counts and DataError numbers and texts with what
// the server and driver report. Most tests first call freshDatabase, so their tables never meet
// another test's. Rows are written through three paths (plain execute, a record set's
// addNew/setValue/update, and bulkInsert's addRow/finish) and read back through openRecordset.
// Shown turns values into comparable text, and RoundTrips reads the server's round-trip counter
// around a bulk load.
class OdbcLogin : public SqlServerSuite {};

TEST_F(OdbcLogin, PasswordWithSemicolonAndBraceLogsIn) {
  // connect() logs in with the suite's own user and password; reaching kStateOpen and reading the
  // single value 1 back is the whole check that the login went through.
  auto c = connect();
  EXPECT_EQ(c->state(), data::kStateOpen);
  auto rs = c->openRecordset("SELECT 1 AS one");
  EXPECT_EQ(rs->field(0).value, Value{int64_t{1}});
}

TEST_F(OdbcLogin, WrongUserOrPasswordGivesTheServersLoginMessage) {
  // OpenError's result is compared with the full message, so both the driver's "[FreeTDS][SQL
  // Server]" prefix and the user name exactly as sent are pinned; a wrong password and a wrong
  // user give the same form.
  const std::string wrong_password = OpenError(ProgramConnectionString(serverText(), "master", server().user(), "nope"));
  EXPECT_EQ(wrong_password, "[FreeTDS][SQL Server]Login failed for user 'ferrolink'.");
  const std::string wrong_user = OpenError(ProgramConnectionString(serverText(), "master", "sa", server().password()));
  EXPECT_EQ(wrong_user, "[FreeTDS][SQL Server]Login failed for user 'sa'.");
  // A connection opened directly, not through OpenError, so the DataError's number can be checked
  // as well as its text: the server reports this failed login as 18456.
  auto c = data::NewConnection();
  try {
    c->open(ProgramConnectionString(serverText(), "master", "sa", "x"));
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), 18456);
  }
}

TEST_F(OdbcLogin, UnknownDatabaseIsNamedByTheServer) {
  // The database named in the connection string must come back inside the server's own error text,
  // behind the driver prefix.
  const std::string error = OpenError(connectionString("NoSuchDb"));
  EXPECT_NE(error.find("NoSuchDb"), std::string::npos) << error;
  EXPECT_NE(error.find("[FreeTDS][SQL Server]"), std::string::npos) << error;
}

TEST_F(OdbcLogin, ClosedPortAndEmptyPortFailWithTheDriversText) {
  // "host,port" form with port 1: nothing listens there, so the failure text comes from the
  // driver, not from a server.
  const std::string closed = OpenError(ProgramConnectionString("127.0.0.1,1", "master", server().user(), server().password()));
  EXPECT_NE(closed.find("[FreeTDS][SQL Server]Unable to connect"), std::string::npos) << closed;
  // "Local Connection" off and the port field empty: "127.0.0.1," asks the
  // default port 1433, where no server listens here.
  const std::string empty = OpenError(ProgramConnectionString("127.0.0.1,", "master", server().user(), server().password()));
  EXPECT_NE(empty.find("Unable to connect"), std::string::npos) << empty;
}

TEST_F(OdbcLogin, OperationsOnAClosedConnectionSayItIsClosed) {
  auto c = connect();
  // After close the state is kStateClosed, and execute on the closed connection throws a
  // DataError.
  c->close();
  EXPECT_EQ(c->state(), data::kStateClosed);
  EXPECT_THROW(c->execute("SELECT 1"), DataError);
}

TEST_F(OdbcLogin, FreeTdsNamedByItsLibraryPathLogsInToo) {
  auto c = data::NewConnection();
  // The Driver key names the FreeTDS shared library by its absolute path instead of a registered
  // driver name, and the open must still succeed.
  c->open("Driver={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=" + serverText() +
          ";Database=master;Uid=" + server().user() + ";Pwd=" + server().password() + ";");
  EXPECT_EQ(c->state(), data::kStateOpen);
}

// The program's "host\instance" form (no port): the driver asks the SQL
// Server Browser on UDP 1434, which a server of its own answers here (the
// test is skipped when that port is taken).
TEST_F(OdbcLogin, NamedInstanceWithoutAPortIsFoundThroughTheBrowser) {
  TdsTestServer::Options options;
  options.instance = "FERROSQL";
  std::unique_ptr<TdsTestServer> named;
  try {
    // The named server must take UDP port 1434 for the browser; when it cannot, its constructor
    // throws runtime_error and the test is skipped instead of failing.
    named = std::make_unique<TdsTestServer>(options);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "UDP port 1434 is not available here: " << e.what();
  }
  auto c = data::NewConnection();
  // Only "host\FERROSQL" is given, with no port, so the driver has to learn the port from the
  // browser before the login can reach the master database.
  c->open(ProgramConnectionString(named->host() + "\\FERROSQL", "master", named->user(), named->password()));
  auto rs = c->openRecordset("SELECT DB_NAME() AS db");
  EXPECT_EQ(rs->field(0).value, Value{std::string("master")});
}

TEST_F(OdbcLogin, WithNoDriverRegisteredTheFreeTdsLibraryStandsInForSqlServer) {
  // unixODBC reads odbcinst.ini from ODBCSYSINI: point it at an empty folder.
  char folder[] = "/tmp/ferrolink-odbcinst-XXXXXX";
  // mkdtemp fills in the XXXXXX part of the array in place and returns null on failure, which ends
  // the test before the environment is touched.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const char* previous = std::getenv("ODBCSYSINI");
  // The old value is copied into a string because the pointer from getenv may not survive the
  // setenv that follows.
  const std::string saved = previous ? previous : "";
  setenv("ODBCSYSINI", folder, 1);
  std::string error;
  try {
    // connect() throws on failure; error stays empty only if the open succeeds while no driver at
    // all is registered.
    connect();
  } catch (const DataError& e) {
    error = e.what();
  }
  // The environment is restored and the folder removed before the assertion, so a failure here
  // cannot leave later tests without their driver configuration.
  if (previous) setenv("ODBCSYSINI", saved.c_str(), 1);
  else unsetenv("ODBCSYSINI");
  rmdir(folder);
  EXPECT_EQ(error, "");
}

class OdbcTypes : public SqlServerSuite {};

// One column type under test: declaration is used for both columns of its table, literal is
// spliced verbatim into the INSERT as T-SQL, ado is the type code the record set must report, and
// expected is the value read back.
struct TypeCase {
  const char* declaration;
  const char* literal;
  int16_t ado;
  Value expected;
};

// Decimals compare by their exact text (value and scale); the precision a
// column reports is not part of the value.
std::string Shown(const Value& v) {
  if (const auto* d = std::get_if<data::Decimal>(&v)) return "decimal " + data::odbc::DecimalText(*d);
  // Every non-decimal gets its variant index appended, so equal text of different kinds (int64 1
  // and double 1, say) still compares unequal.
  return data::odbc::ValueAsText(v) + " (kind " + std::to_string(v.index()) + ")";
}

TEST_F(OdbcTypes, EverySqlServerTypeReadsBackWithItsAdoCodeAndValue) {
  const std::string db = freshDatabase("types_db");
  auto c = connect(db);
  // Worked values: real stores 0.1 as a float, so the expectation is 0.1f widened to double; time
  // comes back on the date 1899-12-30; datetime's .003 is 3000000 ns; datetime2's smallest step is
  // 100 ns; char, nchar and binary pad to their length; datetimeoffset reads as text.
  const std::vector<TypeCase> cases = {
      {"int", "-2147483648", 3, int64_t{-2147483648LL}},
      {"bigint", "9223372036854775807", 20, int64_t{9223372036854775807LL}},
      {"smallint", "-32768", 2, int64_t{-32768}},
      {"tinyint", "255", 17, int64_t{255}},
      {"bit", "1", 11, true},
      {"decimal(18,4)", "12345678901234.5678", 131, Dec("12345678901234.5678", 4)},
      {"numeric(38,10)", "123456789012345678.0123456789", 131, Dec("123456789012345678.0123456789", 10)},
      {"money", "-922337203685477.5807", 6, Dec("-922337203685477.5807", 4)},
      {"smallmoney", "214748.3647", 6, Dec("214748.3647", 4)},
      {"float", "1.5E300", 5, 1.5e300},
      {"real", "0.1", 4, static_cast<double>(0.1f)},
      {"date", "'2024-02-29'", 133, Dt(2024, 2, 29)},
      {"time", "'23:59:59.1234567'", 134, Dt(1899, 12, 30, 23, 59, 59, 123456700)},
      {"datetime", "'1753-01-01 00:00:00.003'", 135, Dt(1753, 1, 1, 0, 0, 0, 3000000)},
      {"datetime2", "'0001-01-01 00:00:00.0000001'", 135, Dt(1, 1, 1, 0, 0, 0, 100)},
      {"smalldatetime", "'2079-06-06 23:59:00'", 135, Dt(2079, 6, 6, 23, 59)},
      {"datetimeoffset", "'2024-01-01 10:00:00.1234567 +05:30'", 202,
       std::string("2024-01-01 10:00:00.1234567 +05:30")},
      {"char(5)", "'ab'", 129, std::string("ab   ")},
      {"varchar(20)", "'caf\xC3\xA9'", 200, std::string("caf\xC3\xA9")},
      {"varchar(max)", "'long'", 201, std::string("long")},
      {"text", "'text'", 201, std::string("text")},
      {"nchar(3)", "N'\xCE\xA9'", 130, std::string("\xCE\xA9  ")},
      {"nvarchar(20)", "N'\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80'", 202,
       std::string("\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80")},
      {"nvarchar(max)", "N'max'", 203, std::string("max")},
      {"ntext", "N'ntext'", 203, std::string("ntext")},
      {"binary(4)", "0x0102", 128, data::Bytes{1, 2, 0, 0}},
      {"varbinary(10)", "0xFF00", 204, data::Bytes{0xFF, 0x00}},
      {"varbinary(max)", "0x00", 205, data::Bytes{0x00}},
      {"image", "0xABCD", 205, data::Bytes{0xAB, 0xCD}},
      {"uniqueidentifier", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", 72,
       *data::odbc::ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
      {"xml", "N'<a>1</a>'", 203, std::string("<a>1</a>")},
      {"sql_variant", "42", 12, std::string("42")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own table (t0, t1, ...), so one type's columns never share a table with
    // another's.
    const std::string table = "t" + std::to_string(i);
    SCOPED_TRACE(cases[i].declaration);
    c->execute("CREATE TABLE [" + table + "] (v " + std::string(cases[i].declaration) + ", n " +
               cases[i].declaration + ")");
    // Column n holds NULL, so its ADO code must come from the column's description rather than
    // from a value, and the NULL itself must read back as null.
    c->execute("INSERT INTO [" + table + "] (v, n) VALUES (" + cases[i].literal + ", NULL)");
    // A static read-only cursor is enough here, since the rows are only read.
    auto rs = c->openRecordset("SELECT * FROM [" + table + "]", data::kCursorStatic, data::kLockReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->field(0).type, cases[i].ado);
    EXPECT_EQ(rs->field(1).type, cases[i].ado);
    EXPECT_EQ(Shown(rs->field(0).value), Shown(cases[i].expected));
    EXPECT_TRUE(data::IsNull(rs->field(1).value));
  }
  // The server fills the timestamp column on insert; it reads back as 8 bytes under the same code
  // 128 as binary.
  c->execute("CREATE TABLE rv (id int, ts timestamp)");
  c->execute("INSERT INTO rv (id) VALUES (1)");
  auto rs = c->openRecordset("SELECT * FROM [rv]");
  EXPECT_EQ(rs->field(1).type, 128);
  EXPECT_EQ(std::get<data::Bytes>(rs->field(1).value).size(), 8u);
}

TEST_F(OdbcTypes, LongTextAndBinaryArriveWhole) {
  const std::string db = freshDatabase("long_db");
  auto c = connect(db);
  c->execute("CREATE TABLE big (t nvarchar(max), b varbinary(max))");
  std::string text;
  // 30000 ASCII letters cycling a to z, so the nvarchar(max) text goes far past what a single
  // short piece could carry.
  for (int i = 0; i < 30000; ++i) text += static_cast<char>('a' + i % 26);
  text += "\xE2\x82\xAC";  // a multi-byte character across the piece boundary region
  // where 1=0 opens an empty updatable keyset that exists only to AddNew into the big table.
  auto rs = c->openRecordset("select * from big where 1=0", data::kCursorKeyset, data::kLockOptimistic);
  rs->addNew();
  rs->setValue(0, text);
  data::Bytes bytes(100000);
  // i * 7 is truncated to a byte, so the values wrap and vary: i = 40 gives 280, stored as 24.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  rs->setValue(1, bytes);
  // update sends both long values in one new row; closing before reopening means the read below
  // goes through a separate record set.
  rs->update();
  rs->close();
  auto back = c->openRecordset("SELECT * FROM [big]");
  EXPECT_EQ(back->field(0).value, Value{text});
  EXPECT_EQ(back->field(1).value, Value{bytes});
}

class OdbcRecordsets : public SqlServerSuite {};

TEST_F(OdbcRecordsets, RecordCountIsExactForEveryCursorAndTop) {
  const std::string db = freshDatabase("count_db");
  auto c = connect(db);
  c->execute("CREATE TABLE r (id int)");
  for (int i = 0; i < 7; ++i) c->execute("INSERT INTO r VALUES (" + std::to_string(i) + ")");
  // The same seven rows are counted under a static cursor, the default cursor and a keyset cursor,
  // and with top and where filters; each count must be exact.
  EXPECT_EQ(c->openRecordset("SELECT * FROM [r]", data::kCursorStatic, data::kLockOptimistic)->recordCount(), 7);
  EXPECT_EQ(c->openRecordset("SELECT * FROM [r]")->recordCount(), 7);
  // top 1 limits the count to 1 even though the table holds seven rows.
  EXPECT_EQ(c->openRecordset("SELECT top 1 * FROM [r]", data::kCursorStatic, data::kLockOptimistic)->recordCount(), 1);
  EXPECT_EQ(c->openRecordset("select * from r where id=3", data::kCursorKeyset, data::kLockOptimistic)->recordCount(), 1);
  // Reading every row matches the count, and the connection stays usable
  // while a record set is half read.
  auto rs = c->openRecordset("SELECT * FROM [r]");
  // seen starts at 1 for the row the record set opens on; the loop then counts the remaining six,
  // giving 7. The row 100 inserted after opening is not among them.
  int64_t seen = 1;
  rs->moveNext();
  c->execute("INSERT INTO r VALUES (100)");
  for (; !rs->eof(); rs->moveNext()) ++seen;
  EXPECT_EQ(seen, 7);
  // moveNext once eof has been reached throws instead of staying at the end.
  EXPECT_THROW(rs->moveNext(), DataError);
}

TEST_F(OdbcRecordsets, ARecordSetClosedHalfReadLeavesTheConnectionToTheNextStatement) {
  const std::string db = freshDatabase("abandon_db");
  auto c = connect(db);
  c->execute("CREATE TABLE many (id INT, pad NVARCHAR(200))");
  auto bulk = c->bulkInsert("many", {"id", "pad"});
  // 2000 rows with 150-character pads make a result far larger than the single row read before
  // each close.
  for (int i = 0; i < 2000; ++i) bulk->addRow({int64_t{i}, std::string(150, 'x')});
  bulk->finish();
  for (int round = 0; round < 3; ++round) {
    auto rs = c->openRecordset("SELECT * FROM [many]");
    rs->moveNext();
    rs->close();
    EXPECT_EQ(rs->state(), data::kStateClosed);
    // The insert must run on the same connection right after each half-read close; three rounds
    // leave three rows with id -1, counted at the end.
    c->execute("INSERT INTO many (id) VALUES (-1)");
  }
  EXPECT_EQ(c->openRecordset("select * from many where id=-1", data::kCursorStatic, data::kLockReadOnly)->recordCount(),
            3);
}

TEST_F(OdbcRecordsets, AddNewUpdateInsertsTypedValuesThroughParameters) {
  const std::string db = freshDatabase("addnew_db");
  auto c = connect(db);
  c->execute("CREATE TABLE Customers (tempid0 INT NOT NULL, Name VARCHAR(2000), Note TEXT, Paid BIT, "
             "Amount NUMERIC, Born DATETIME, Raw VARCHAR(2000), Id VARCHAR(2000))");
  // tempid0=0 matches no row, so the keyset opens empty at eof; the table the AddNew writes to is
  // taken from this SELECT's FROM.
  auto rs = c->openRecordset("select * from Customers where tempid0=0", data::kCursorKeyset, data::kLockOptimistic);
  EXPECT_TRUE(rs->eof());
  rs->addNew();
  rs->setValue(0, int64_t{0});
  // A quote, a semicolon and a comment marker; reading it back unchanged shows the value went to
  // the server as a parameter, not spliced into SQL.
  rs->setValue(1, std::string("O'Brien; DROP TABLE x --"));
  rs->setValue(2, data::Null{});
  rs->setValue(3, true);
  rs->setValue(4, 2.5);  // NUMERIC(18,0) rounds on the server
  rs->setValue(5, Dt(2001, 2, 3, 4, 5, 6));
  rs->setValue(6, data::Bytes{0xDE, 0xAD});  // into a character column: its hex text
  // A GUID into a VARCHAR column arrives as its braced upper-case text, as the read-back below
  // expects.
  rs->setValue(7, *data::odbc::ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  rs->update();
  rs->close();
  auto back = c->openRecordset("SELECT * FROM [Customers]");
  EXPECT_EQ(back->field(1).value, Value{std::string("O'Brien; DROP TABLE x --")});
  EXPECT_TRUE(data::IsNull(back->field(2).value));
  EXPECT_EQ(back->field(3).value, Value{true});
  // The 2.5 sent above comes back as 3 with scale 0 once NUMERIC has rounded it.
  EXPECT_EQ(Shown(back->field(4).value), Shown(Dec("3", 0)));
  EXPECT_EQ(back->field(5).value, Value{Dt(2001, 2, 3, 4, 5, 6)});
  EXPECT_EQ(back->field(6).value, Value{std::string("DEAD")});
  EXPECT_EQ(back->field(7).value, Value{std::string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")});
}

TEST_F(OdbcRecordsets, ReadOnlyRecordSetRefusesAddNewAndServerErrorsKeepTheirText) {
  const std::string db = freshDatabase("errors_db");
  auto c = connect(db);
  c->execute("CREATE TABLE s (v VARCHAR(3))");
  auto rs = c->openRecordset("SELECT * FROM [s]");
  // openRecordset with no cursor or lock arguments gives a record set that refuses addNew with a
  // DataError.
  EXPECT_THROW(rs->addNew(), DataError);
  try {
    c->execute("INSERT INTO s VALUES ('toolong')");
    FAIL();
  } catch (const DataError& e) {
    // 'toolong' does not fit VARCHAR(3); the server's number is 8152, and rfind at position 0
    // checks that the text starts with the driver prefix.
    EXPECT_EQ(e.number(), 8152);
    EXPECT_EQ(std::string(e.what()).rfind("[FreeTDS][SQL Server]", 0), 0u) << e.what();
  }
  try {
    // Opening a record set on a missing table throws with the server's message word for word.
    c->openRecordset("SELECT * FROM [missing]");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), "[FreeTDS][SQL Server]Invalid object name 'missing'.");
  }
}

TEST_F(OdbcRecordsets, SchemaRowsCarryOleDbNames) {
  const std::string db = freshDatabase("schema_db");
  auto c = connect(db);
  c->execute("CREATE TABLE Orders (id int)");
  // openSchemaTables returns the table catalog as a record set whose columns carry TABLE_NAME,
  // TABLE_SCHEMA and TABLE_TYPE.
  auto rs = c->openSchemaTables();
  // Each name must resolve to a non-negative index before the loop below passes fieldIndex results
  // to field().
  ASSERT_GE(rs->fieldIndex("TABLE_NAME"), 0);
  ASSERT_GE(rs->fieldIndex("TABLE_SCHEMA"), 0);
  ASSERT_GE(rs->fieldIndex("TABLE_TYPE"), 0);
  bool found = false;
  for (; !rs->eof(); rs->moveNext())
    if (rs->field(rs->fieldIndex("TABLE_NAME")).value == Value{std::string("Orders")}) {
      found = true;
      EXPECT_EQ(rs->field(rs->fieldIndex("TABLE_TYPE")).value, Value{std::string("TABLE")});
      EXPECT_EQ(rs->field(rs->fieldIndex("TABLE_SCHEMA")).value, Value{std::string("dbo")});
    }
  EXPECT_TRUE(found);
}

class OdbcTransactions : public SqlServerSuite {};

TEST_F(OdbcTransactions, RollbackDiscardsAndCommitKeeps) {
  const std::string db = freshDatabase("tx_db");
  auto c = connect(db);
  c->execute("CREATE TABLE t (id int)");
  c->beginTransaction();
  c->execute("INSERT INTO t VALUES (1)");
  // The rolled-back insert leaves the table empty, so the count that follows is 0.
  c->rollbackTransaction();
  EXPECT_EQ(c->openRecordset("SELECT * FROM [t]")->recordCount(), 0);
  c->beginTransaction();
  // The bulk path runs inside the open transaction; after the commit a second connection sees its
  // one row.
  auto bulk = c->bulkInsert("t", {"id"});
  bulk->addRow({int64_t{5}});
  bulk->finish();
  c->commitTransaction();
  auto other = connect(db);
  EXPECT_EQ(other->openRecordset("SELECT * FROM [t]")->recordCount(), 1);
  // With no transaction open, a second commit throws.
  EXPECT_THROW(c->commitTransaction(), DataError);
}

class OdbcBulk : public SqlServerSuite {};

int64_t RoundTrips(data::Connection& c) {
  // The single value is taken with std::get as int64_t, so a result of any other kind throws
  // instead of converting.
  auto rs = c.openRecordset("SELECT @@ROUND_TRIPS");
  return std::get<int64_t>(rs->field(0).value);
}

TEST_F(OdbcBulk, ManyRowsPerRoundTripWithExactValues) {
  const std::string db = freshDatabase("bulk_db");
  auto c = connect(db);
  c->execute("CREATE TABLE b (id INT, name NVARCHAR(50), amount DECIMAL(19,4), f FLOAT, at DATETIME2, "
             "g UNIQUEIDENTIFIER, bin VARBINARY(10), flag BIT, note VARCHAR(100))");
  // 3000 rows; the bound below, rows / 500, allows at most 6 round trips for the whole load.
  const int rows = 3000;
  auto bulk = c->bulkInsert("b", {"id", "name", "amount", "f", "at", "g", "bin", "flag", "note"});
  const int64_t before = RoundTrips(*c);
  // Per row: the year cycles through 1900 + i % 100, the flag is true for even i, the binary's
  // first byte is i truncated, and note gets an int64 for a character column.
  for (int i = 0; i < rows; ++i)
    bulk->addRow({int64_t{i}, std::string("n'") + std::to_string(i) + "\xCE\xA9", Dec("-12.3456", 4), 0.1 * i,
                  Dt(1900 + i % 100, 1, 1, 0, 0, 0, 100), *data::odbc::ParseGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                  data::Bytes{static_cast<uint8_t>(i), 0}, i % 2 == 0, int64_t{i}});
  bulk->finish();
  const int64_t trips = RoundTrips(*c) - before - 1;  // the second SELECT @@ROUND_TRIPS is not counted
  EXPECT_LE(trips, rows / 500) << trips;
  // For id 2999 the year is 1999, the flag is false because 2999 is odd, and the first byte is
  // 2999 % 256 = 183.
  auto rs = c->openRecordset("SELECT * FROM [b] WHERE id = 2999");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(rs->field(1).value, Value{std::string("n'2999\xCE\xA9")});
  EXPECT_EQ(Shown(rs->field(2).value), Shown(Dec("-12.3456", 4)));
  // Both sides compute 0.1 * 2999 in double, so exact equality holds only if the float travels
  // unrounded.
  EXPECT_EQ(rs->field(3).value, Value{0.1 * 2999});
  EXPECT_EQ(rs->field(4).value, Value{Dt(1999, 1, 1, 0, 0, 0, 100)});
  EXPECT_EQ(rs->field(6).value, (Value{data::Bytes{static_cast<uint8_t>(2999 % 256), 0}}));
  EXPECT_EQ(rs->field(7).value, Value{false});
  EXPECT_EQ(rs->field(8).value, Value{std::string("2999")});  // a number into a character column
  EXPECT_EQ(c->openRecordset("SELECT * FROM [b]")->recordCount(), rows);
}

TEST_F(OdbcBulk, AFailingBatchReportsTheServersText) {
  const std::string db = freshDatabase("bulk_err_db");
  auto c = connect(db);
  c->execute("CREATE TABLE e (v VARCHAR(2))");
  auto bulk = c->bulkInsert("e", {"v"});
  bulk->addRow({std::string("ok")});
  // The first row fits VARCHAR(2) and the second does not, so finish sends the batch and throws
  // the server's 8152.
  bulk->addRow({std::string("too long")});
  try {
    bulk->finish();
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), 8152);
  }
  // An unknown column is refused when the inserter is created, and a two-value row for a
  // one-column inserter is refused at addRow.
  EXPECT_THROW(c->bulkInsert("e", {"nope"}), DataError);
  EXPECT_THROW(bulk->addRow({std::string("a"), std::string("b")}), DataError);
}

TEST_F(OdbcBulk, AFailedStatementStopsItsBatchSoNoRowPastTheFailureIsStored) {
  const std::string db = freshDatabase("bulk_stop_db");
  auto c = connect(db);
  c->execute("CREATE TABLE s (id INT, v VARCHAR(3))");
  auto bulk = c->bulkInsert("s", {"id", "v"});
  // The loop adds exactly kRowsPerBatch rows. Because bad is kRowsPerInsert + 10, the too-long
  // value falls in the second INSERT statement of that batch.
  const int bad = static_cast<int>(data::odbc::kRowsPerInsert) + 10;  // in the batch's second statement
  try {
    for (int i = 0; i < static_cast<int>(data::odbc::kRowsPerBatch); ++i)
      bulk->addRow({int64_t{i}, std::string(i == bad ? "too long" : "ok")});
    bulk->finish();
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), 8152);
  }
  // the first statement's rows stay; the failing one and those after it are not stored
  auto rs = c->openRecordset("SELECT * FROM [s]", data::kCursorStatic, data::kLockReadOnly);
  // Only the first statement's kRowsPerInsert rows are stored.
  EXPECT_EQ(rs->recordCount(), static_cast<int64_t>(data::odbc::kRowsPerInsert));
  // A row well after the failing one is absent too.
  EXPECT_EQ(c->openRecordset("SELECT * FROM [s] WHERE id = " + std::to_string(bad + 300))->eof(), true);
}

// Key and relationship refusals reach the caller with the server's number and
// text, followed (as SQL Server sends it) by "The statement has been
// terminated."; through the bulk path nothing of the refused statement stays.
TEST_F(OdbcBulk, KeyAndRelationshipRefusalsKeepTheServersNumberAndText) {
  const std::string db = freshDatabase("keys_db");
  auto c = connect(db);
  c->execute("CREATE TABLE p (id INT IDENTITY(1, 1) CONSTRAINT PK_p PRIMARY KEY, code VARCHAR(5) NOT NULL UNIQUE)");
  c->execute("CREATE TABLE k (pid INT CONSTRAINT FK_k REFERENCES p (id))");
  c->execute("INSERT INTO p (code) VALUES ('a')");
  // refusal runs one statement and returns its DataError's number and text, or {0, "succeeded"}
  // when nothing is thrown.
  const auto refusal = [&](const std::string& sql) -> std::pair<long, std::string> {
    try {
      c->execute(sql);
    } catch (const DataError& e) {
      return {e.number(), e.what()};
    }
    return {0, "succeeded"};
  };
  // With IDENTITY_INSERT on, the explicit id 1 goes through to the key check, so the refusal is
  // the duplicate primary key, 2627.
  const auto dup = refusal("SET IDENTITY_INSERT p ON; INSERT INTO p (id, code) VALUES (1, 'b')");
  EXPECT_EQ(dup.first, 2627);
  EXPECT_NE(dup.second.find("Violation of PRIMARY KEY constraint 'PK_p'. Cannot insert duplicate key in object 'dbo.p'. "
                            "The duplicate key value is (1)."), std::string::npos) << dup.second;
  EXPECT_NE(dup.second.find("The statement has been terminated."), std::string::npos) << dup.second;
  // Switched off again, so the explicit-id insert further down is refused for the identity column
  // itself (544), not for a key.
  c->execute("SET IDENTITY_INSERT p OFF");
  // pid 9 has no row in p, so the foreign key refuses it with 547.
  const auto orphan = refusal("INSERT INTO k VALUES (9)");
  EXPECT_EQ(orphan.first, 547);
  EXPECT_NE(orphan.second.find("The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_k\"."),
            std::string::npos) << orphan.second;
  EXPECT_EQ(refusal("INSERT INTO p (id, code) VALUES (5, 'c')").first, 544);

  auto bulk = c->bulkInsert("p", {"code"});
  bulk->addRow({std::string("x")});
  bulk->addRow({std::string("A")});  // the same key as 'a' under SQL Server's collation
  // The whole bulk statement is refused, so 'x' is not stored either and p still holds only the
  // row 'a'.
  EXPECT_THROW(bulk->finish(), DataError);
  auto rs = c->openRecordset("SELECT * FROM [p]", data::kCursorStatic, data::kLockReadOnly);
  EXPECT_EQ(rs->recordCount(), 1);
}

TEST_F(OdbcBulk, WideNumericsAndMoneysMinimumArriveExactThroughEveryPath) {
  const std::string db = freshDatabase("bulk_wide_db");
  auto c = connect(db);
  c->execute("CREATE TABLE w (id INT, n NUMERIC(38,10), m MONEY, s SMALLMONEY)");
  // wide has 30 digits, full has 38 (the decimal limit), both at scale 10; money_min and small_min
  // are the smallest values MONEY and SMALLMONEY hold.
  const auto wide = Dec("12345678901234567890.0123456789", 10);
  const auto full = Dec("-1234567890123456789012345678.9012345678", 10);
  const auto money_min = Dec("-922337203685477.5808", 4);
  const auto small_min = Dec("-214748.3648", 4);
  auto bulk = c->bulkInsert("w", {"id", "n", "m", "s"});
  bulk->addRow({int64_t{1}, wide, money_min, small_min});
  bulk->addRow({int64_t{2}, full, Dec("922337203685477.5807", 4), Dec("214748.3647", 4)});
  bulk->finish();
  // the record set's AddNew/Update sends them as parameters
  auto rs = c->openRecordset("select * from w where id=0", data::kCursorKeyset, data::kLockOptimistic);
  rs->addNew();
  rs->setValue(0, int64_t{3});
  rs->setValue(1, full);
  rs->setValue(2, money_min);
  rs->setValue(3, small_min);
  rs->update();
  rs->close();
  // The plain-SQL path with a CAST; m and s are left out, so row 4 reads them as NULL.
  c->execute("INSERT INTO w (id, n) VALUES (4, CAST(12345678901234567890.0123456789 AS numeric(38,10)))");
  auto back = c->openRecordset("SELECT * FROM [w]");
  // One vector per id, compared in the order the server returns the rows.
  const std::vector<std::vector<Value>> expected = {
      {int64_t{1}, wide, money_min, small_min},
      {int64_t{2}, full, Dec("922337203685477.5807", 4), Dec("214748.3647", 4)},
      {int64_t{3}, full, money_min, small_min},
      {int64_t{4}, wide, data::Null{}, data::Null{}}};
  for (const auto& row : expected) {
    ASSERT_FALSE(back->eof());
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(Shown(back->field(i).value), Shown(row[i])) << "column " << i;
    back->moveNext();
  }
  EXPECT_TRUE(back->eof());
  try {
    // One step below MONEY's minimum overflows, and the server reports 8115.
    c->execute("INSERT INTO w (id, m) VALUES (5, -922337203685477.5809)");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(e.number(), 8115);
  }
}

}  // namespace
}  // namespace ferrolink::testing
