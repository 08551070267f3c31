// Encoded Jet databases, Jet 4 and Jet 3 (every page above 0 RC4-encoded
// with the database key XOR the page number). mdbtools decodes such files with its own RC4, so
// it is the independent reader here: an encoded copy must read exactly like
// the plain file, and whatever the SQL path writes into an encoded file must
// reach the disk encoded and read back decoded by mdbtools.
#include <gtest/gtest.h>

#include "encrypted_files.h"
#include "jet3_file_fixture.h"

namespace accessdb {
namespace {

using testing::AccessCopy;
using testing::EncodeJetFile;
using testing::FileHoldsText;
using testing::Lines;
using testing::Quote;
using testing::ReadFileBytes;
using testing::Run;
using testing::RunTool;

constexpr uint32_t kKey = 0x6A1C93F5;

std::string MdbSchema(const std::string& path) { return Run("mdb-schema " + Quote(path) + " access 2>&1"); }

// What mdbtools makes of a file: its tables, the schema, and every table's rows.
std::string MdbView(AccessCopy& f) {
  std::string out = f.mdbTables() + "\n" + MdbSchema(f.path());
  for (const auto& t : Lines(f.mdbTables())) out += "\n== " + t + "\n" + f.mdbExport(t);
  return out;
}

TEST(EncodedJet4, MdbtoolsReadsAnEncodedCopyExactlyAsThePlainFile) {
  for (const char* name : {"V2000/testV2000.mdb", "V2000/test2V2000.mdb", "V2003/testV2003.mdb",
                           "templates/empty2000.mdb", "templates/empty2003.mdb"}) {
    SCOPED_TRACE(name);
    AccessCopy plain(name), encoded(name);
    EncodeJetFile(encoded.path(), kKey);

    // Every non-empty page above the header really changed on disk.
    const auto a = ReadFileBytes(plain.path()), b = ReadFileBytes(encoded.path());
    ASSERT_EQ(a.size(), b.size());
    size_t same = 0;
    for (size_t pg = 1; pg < a.size() / 4096; ++pg)
      if (std::equal(a.begin() + pg * 4096, a.begin() + (pg + 1) * 4096, b.begin() + pg * 4096)) ++same;
    EXPECT_EQ(same, 0u);

    const std::string view = MdbView(plain);
    if (plain.mdbTables() != "") {
      ASSERT_NE(view.find("CREATE TABLE"), std::string::npos) << view;
    }
    EXPECT_EQ(MdbView(encoded), view);

    // Our engine reads it through its codec just the same.
    int status = -1;
    const std::string checked = RunTool("check " + Quote(encoded.path()), &status);
    EXPECT_EQ(status, 0) << checked;
    EXPECT_EQ(checked, RunTool("check " + Quote(plain.path())));
  }
}

// The statements the program sends, with a memo longer than a page and
// names that need quoting; `marker` is text no sample holds.
const std::string kMarker = "QZXW-encoded-marker-";

std::string LongNote() {
  std::string s;
  for (int i = 0; s.size() < 9000; ++i) s += kMarker + std::to_string(i) + " ";
  return s;
}

void WriteThroughSql(AccessCopy& f) {
  ASSERT_EQ(f.run({"CREATE TABLE [Encoded Orders] ([id] COUNTER, [name] TEXT(60), [amount] CURRENCY, "
                   "[when] DATETIME, [note] MEMO, [Größe] DOUBLE)",
                   "INSERT INTO [Encoded Orders] VALUES(NULL, '" + kMarker + "short', '12.5', '2024-02-29 13:45:00', '" +
                       LongNote() + "', '1.25')",
                   "INSERT INTO [Encoded Orders] VALUES(NULL, 'Ωμέγα " + kMarker + "', '-3', '1999-12-31', NULL, NULL)",
                   "SELECT a1.* INTO `Encoded Copy` FROM `Encoded Orders` AS a1",
                   "CREATE TABLE [Gone] ([x] INT)", "INSERT INTO [Gone] VALUES('7')", "DROP TABLE [Gone]"}),
            "");
  auto db = f.openForWrite();
  sql::Executor ex(*db);
  ex.rename("Encoded Copy", "Encoded Renamed");
}

void ExpectWrittenTablesRead(AccessCopy& f) {
  const auto rows = f.rows("Encoded Orders");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0] == "1|" + kMarker + "short|12.5000|2024-02-29 13:45:00|" + LongNote() + "|1.25")
      << rows[0].substr(0, 200);
  EXPECT_EQ(f.rows("Encoded Renamed"), rows);
  EXPECT_EQ(f.storageProblems(), std::vector<std::string>{});

  // mdbtools: the new tables are listed, the dropped and the old name are
  // gone, and the rows come out decoded, the long memo whole.
  const auto tables = Lines(f.mdbTables());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "Encoded Orders"), tables.end());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "Encoded Renamed"), tables.end());
  EXPECT_EQ(std::find(tables.begin(), tables.end(), "Encoded Copy"), tables.end());
  EXPECT_EQ(std::find(tables.begin(), tables.end(), "Gone"), tables.end());
  int status = -1;
  const std::string csv = f.mdbExport("Encoded Orders", &status);
  EXPECT_EQ(status, 0) << csv;
  EXPECT_NE(csv.find(LongNote()), std::string::npos) << csv.substr(0, 400);
  EXPECT_NE(csv.find("\"Ωμέγα " + kMarker + "\""), std::string::npos) << csv.substr(0, 400);
  EXPECT_NE(csv.find("\"" + kMarker + "short\",12.5000,\"02/29/24 13:45:00\","), std::string::npos) << csv.substr(0, 400);
  EXPECT_EQ(f.mdbExport("Encoded Renamed"), csv);
  const std::string schema = f.mdbSchema("Encoded Orders");
  EXPECT_NE(schema.find("[Größe]"), std::string::npos) << schema;

  const std::string checked = RunTool("check " + Quote(f.path()), &status);
  EXPECT_EQ(status, 0) << checked;
  EXPECT_NE(checked.find("0 problem(s)"), std::string::npos) << checked;
}

TEST(EncodedJet4, SqlWritesReachTheDiskEncodedAndMdbtoolsReadsThemDecoded) {
  for (const char* name : {"templates/empty2000.mdb", "V2000/testV2000.mdb", "templates/empty2003.mdb"}) {
    SCOPED_TRACE(name);
    AccessCopy encoded(name);
    EncodeJetFile(encoded.path(), kKey);
    const auto before = ReadFileBytes(encoded.path());
    WriteThroughSql(encoded);
    ExpectWrittenTablesRead(encoded);
    EXPECT_FALSE(FileHoldsText(encoded.path(), kMarker));
    // The header, key included, is left as it was.
    const auto after = ReadFileBytes(encoded.path());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 4096, after.begin()));

    // The same statements on the plain file do leave the text readable in
    // the bytes: the search above would have found it.
    AccessCopy plain(name);
    WriteThroughSql(plain);
    EXPECT_TRUE(FileHoldsText(plain.path(), kMarker));
  }
}

TEST(EncodedJet4, ToolWritesAnEncodedFile) {
  AccessCopy f("templates/empty2000.mdb");
  EncodeJetFile(f.path(), kKey);
  int status = -1;
  std::string out = RunTool("sql " + Quote(f.path()) + " " +
                                Quote("CREATE TABLE `t` ([id] INT, [s] VARCHAR(20))"),
                            &status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("sql " + Quote(f.path()) + " " + Quote("INSERT INTO [t] VALUES('5', '" + kMarker + "')"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
  EXPECT_EQ(f.mdbExport("t"), "id,s\n5,\"" + kMarker + "\"\n");
  EXPECT_EQ(RunTool("sql " + Quote(f.path()) + " " + Quote("SELECT * FROM [t]")), "\"id\",\"s\"\n5,\"" + kMarker + "\"\n");
}

// A Jet 4 database with a password, encoded as well: refused without it,
// written with it, and the header (password included) left as it was.
TEST(EncodedJet4, PasswordProtectedEncodedFileIsWrittenWithItsPasswordKept) {
  AccessCopy f("templates/empty2003.mdb");
  auto bytes = ReadFileBytes(f.path());
  testing::StoreJet4Password(bytes, "Geheim7");
  testing::WriteFileBytes(f.path(), bytes);
  EncodeJetFile(f.path(), kKey);
  const auto header = ReadFileBytes(f.path());

  auto open = [&](const std::string& password) {
    OpenOptions o;
    o.password = password;
    o.read_write = true;
    return Database::open(f.path(), o);
  };
  for (const char* wrong : {"", "geheim7", "Geheim"}) {
    try {
      open(wrong);
      ADD_FAILURE() << "opened with '" << wrong << "'";
    } catch (const AccessError& e) {
      EXPECT_STREQ(e.what(), "Not a valid password.");
    }
  }
  {
    auto db = open("Geheim7");
    sql::Executor ex(*db);
    ex.execute("CREATE TABLE [Secret] ([id] LONG, [s] MEMO)");
    ex.execute("INSERT INTO [Secret] VALUES('1', '" + LongNote() + "')");
  }
  const auto after = ReadFileBytes(f.path());
  EXPECT_TRUE(std::equal(header.begin(), header.begin() + 4096, after.begin()));
  EXPECT_FALSE(FileHoldsText(f.path(), kMarker));
  EXPECT_NE(f.mdbExport("Secret").find(LongNote()), std::string::npos);
  int status = -1;
  std::string checked = RunTool("--password Geheim7 check " + Quote(f.path()), &status);
  EXPECT_EQ(status, 0) << checked;
  checked = RunTool("check " + Quote(f.path()), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(checked.find("Not a valid password."), std::string::npos) << checked;
}

// Access 97: no sample exists, so the test builds a new database, encodes a
// copy (2 KB pages) and runs the same checks on it.
TEST(EncodedJet3, MdbtoolsReadsTheEncodedFileAndSqlWritesStayEncoded) {
  testing::Jet3File plain, encoded;
  testing::WriteFileBytes(encoded.path(), ReadFileBytes(plain.path()));
  EncodeJetFile(encoded.path(), kKey);
  EXPECT_NE(ReadFileBytes(encoded.path()), ReadFileBytes(plain.path()));
  EXPECT_EQ(encoded.mdbTables("-1 -S"), plain.mdbTables("-1 -S"));
  EXPECT_EQ(encoded.mdbExport("MSysObjects"), plain.mdbExport("MSysObjects"));

  std::string note;
  for (int i = 0; note.size() < 5000; ++i) note += kMarker + std::to_string(i) + " ";
  const std::vector<std::string> statements = {
      "CREATE TABLE [Old Orders] ([id] LONG, [name] TEXT(50), [note] MEMO, [price] CURRENCY)",
      "INSERT INTO [Old Orders] VALUES('1', '" + kMarker + "one', '" + note + "', '2.5')",
      "INSERT INTO [Old Orders] VALUES('2', 'Café', NULL, NULL)",
      "SELECT a1.* INTO `Old Copy` FROM `Old Orders` AS a1",
      "CREATE TABLE [Gone] ([x] INT)",
      "DROP TABLE [Gone]"};
  ASSERT_EQ(encoded.run(statements), "");
  ASSERT_EQ(encoded.rename("Old Copy", "Old Renamed"), "");
  ASSERT_EQ(plain.run(statements), "");

  const auto rows = encoded.rows("Old Orders");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0] == "1|" + kMarker + "one|" + note + "|2.5000") << rows[0].substr(0, 120);
  EXPECT_EQ(rows[1], "2|Café|NULL|NULL");
  EXPECT_EQ(encoded.rows("Old Renamed"), rows);
  EXPECT_EQ(encoded.storageProblems(), std::vector<std::string>{});
  EXPECT_EQ(encoded.mdbTables(), "Old Orders\nOld Renamed\n");
  const std::string csv = encoded.mdbExport("Old Orders");
  EXPECT_NE(csv.find("1,\"" + kMarker + "one\",\"" + note + "\",2.5000\n"), std::string::npos) << csv.substr(0, 300);
  EXPECT_NE(csv.find("2,\"Café\",,\n"), std::string::npos) << csv.substr(0, 300);
  EXPECT_EQ(encoded.mdbExport("Old Renamed"), csv);
  int status = -1;
  const std::string checked = RunTool("check " + Quote(encoded.path()), &status);
  EXPECT_EQ(status, 0) << checked;
  EXPECT_NE(checked.find("0 problem(s)"), std::string::npos) << checked;

  EXPECT_FALSE(FileHoldsText(encoded.path(), kMarker));
  EXPECT_TRUE(FileHoldsText(plain.path(), kMarker));
}

}  // namespace
}  // namespace accessdb
