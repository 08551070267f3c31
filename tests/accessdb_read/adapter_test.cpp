// The Access engine behind the data-access seam: connection strings, the
// adSchemaTables record set, table record sets and their errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/access/access_connection.h"
#include "platform/access/access_connection_string.h"
#include "platform/access/table_select.h"
#include "platform/data_access.h"
#include "read_test_support.h"
#include "tests/accessdb_write/jet3_database_builder.h"

using namespace ferrolink::data;
using namespace accessdb_read_test;

namespace {

std::string AceString(const std::string& path, const std::string& pwd = "") {
  return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + path + ";JET OLEDB:Database Password=" + pwd;
}
std::string JetString(const std::string& path, const std::string& pwd = "") {
  return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";JET OLEDB:Database Password=" + pwd;
}

}  // namespace

TEST(AccessdbReadAdapter, ConnectionStringKeepsSemicolonsInPathAndPassword) {
  auto p = ParseAccessConnectionString(JetString("/tmp/a;b.mdb", "x;JET=1"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data_source, "/tmp/a;b.mdb");
  EXPECT_EQ(p->password, "x;JET=1");
  p = ParseAccessConnectionString(AceString("/tmp/c.accdb"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data_source, "/tmp/c.accdb");
  EXPECT_EQ(p->password, "");
  EXPECT_FALSE(ParseAccessConnectionString("Driver={SQL Server};Server=x"));
}

TEST(AccessdbReadAdapter, TableSelectRecognisesTheProgramsTwoQueries) {
  auto s = ParseTableSelect("SELECT * FROM [Order Details]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->table, "Order Details");
  EXPECT_FALSE(s->top);
  s = ParseTableSelect("SELECT top 1 * FROM [T]");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s->top, 1);
  EXPECT_TRUE(ParseTableSelect("select  *  from  [x];"));
  EXPECT_FALSE(ParseTableSelect("SELECT a FROM [x]"));
  EXPECT_FALSE(ParseTableSelect("SELECT * FROM [x] WHERE 1=1"));
  EXPECT_FALSE(ParseTableSelect("SELECT topx * FROM [x]"));
}

TEST(AccessdbReadAdapter, SchemaTablesDeliverNamesAndTypesInProviderOrder) {
  auto c = NewConnection();
  c->open(JetString(SharedData("V2000/indexTestV2000.mdb")));
  auto rs = c->openSchemaTables();
  ASSERT_EQ(rs->field(2).name, "TABLE_NAME");
  ASSERT_EQ(rs->field(3).name, "TABLE_TYPE");
  std::vector<std::string> tables;
  std::string last_type;
  for (; !rs->eof(); rs->moveNext()) {
    const auto& type = std::get<std::string>(rs->field(3).value);
    EXPECT_LE(last_type, type);
    last_type = type;
    if (type == "TABLE") tables.push_back(std::get<std::string>(rs->field(2).value));
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  rs->close();
  c->close();
  EXPECT_EQ(c->state(), kStateClosed);
}

TEST(AccessdbReadAdapter, RecordsetStreamsRowsWithExactCountAndAdoTypes) {
  auto c = NewConnection();
  c->setCursorLocation(kCursorClient);
  c->open(AceString(SharedData("V2010/testV2010.accdb")));
  auto rs = c->openRecordset("SELECT * FROM [Table1]", kCursorStatic, kLockOptimistic);
  const int64_t n = rs->recordCount();
  EXPECT_GT(n, 0);
  int64_t seen = 0;
  for (; !rs->eof(); rs->moveNext()) ++seen;
  EXPECT_EQ(seen, n);
  EXPECT_TRUE(IsNull(rs->field(0).value));  // at EOF values read Null

  auto top = c->openRecordset("SELECT top 1 * FROM [Table1]", kCursorStatic, kLockOptimistic);
  EXPECT_EQ(top->recordCount(), 1);
  ASSERT_FALSE(top->eof());
  for (int i = 0; i < top->fieldCount(); ++i) EXPECT_NE(top->field(i).type, ado::kEmpty) << top->field(i).name;
  top->moveNext();
  EXPECT_TRUE(top->eof());
}

TEST(AccessdbReadAdapter, TextAndDateValuesArriveTyped) {
  auto c = NewConnection();
  c->open(JetString(SharedData("V2000/testV2000.mdb")));
  auto rs = c->openSchemaTables();
  int typed = 0;
  for (; !rs->eof(); rs->moveNext()) {
    if (std::get<std::string>(rs->field(3).value) != "TABLE") continue;
    auto t = c->openRecordset("SELECT * FROM [" + std::get<std::string>(rs->field(2).value) + "]");
    for (int row = 0; !t->eof() && row < 50; t->moveNext(), ++row) {
      for (int i = 0; i < t->fieldCount(); ++i) {
        const Field& f = t->field(i);
        if (IsNull(f.value)) continue;
        if (f.type == ado::kVarWChar || f.type == ado::kLongVarWChar) { EXPECT_TRUE(std::holds_alternative<std::string>(f.value)); ++typed; }
        if (f.type == ado::kDate) { EXPECT_TRUE(std::holds_alternative<DateTime>(f.value)); ++typed; }
        if (f.type == ado::kInteger) { EXPECT_TRUE(std::holds_alternative<int64_t>(f.value)); ++typed; }
      }
    }
  }
  EXPECT_GT(typed, 0);
}

TEST(AccessdbReadAdapter, ErrorsCarryTheEnginesWords) {
  auto c = NewConnection();
  const std::string missing = TempPath("missing.accdb");
  try {
    c->open(AceString(missing));
    FAIL();
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not find file '" + missing + "'.");
  }
  auto d = NewConnection();
  d->open(JetString(SharedData("V2000/testV2000.mdb")));
  try {
    d->openRecordset("SELECT * FROM [Nope]");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot find the input table or query 'Nope'"), std::string::npos);
  }
}

TEST(AccessdbReadAdapter, StatementsGoToTheEnginesSqlLayer) {
  const std::string file = CopyToTemp(SharedData("templates/empty2003.mdb"), "statements.mdb");
  auto c = NewConnection();
  c->setCursorLocation(kCursorServer);
  c->setMode(kModeReadWrite);
  c->open(JetString(file));
  c->execute("CREATE TABLE `Items`([Name] TEXT,[Qty] INT);");
  c->execute("INSERT INTO [Items] VALUES('bolt', '12')");
  auto rs = c->openRecordset("SELECT * FROM [Items]", kCursorStatic, kLockOptimistic);
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(std::get<std::string>(rs->field(0).value), "bolt");
  EXPECT_EQ(std::get<int64_t>(rs->field(1).value), 12);
  auto schema = c->openSchemaTables();
  bool listed = false;
  for (; !schema->eof(); schema->moveNext())
    listed |= std::get<std::string>(schema->field(2).value) == "Items";
  EXPECT_TRUE(listed);
  EXPECT_THROW(c->execute("FROB x"), DataError);
  c->close();
  // mdbtools reads what the engine wrote.
  int status = 0;
  const std::string csv = RunCommand("mdb-export " + ShellQuote(file) + " Items", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(csv, "Name,Qty\n\"bolt\",12\n");
}

TEST(AccessdbReadAdapter, RenameInPlaceAndTheFormatAreAskedOfTheConnection) {
  const std::string file = CopyToTemp(SharedData("templates/empty2003.mdb"), "rename.mdb");
  auto c = NewConnection();
  c->open(JetString(file));
  EXPECT_FALSE(c->isAccess97());
  c->execute("CREATE TABLE `Items`([Name] TEXT);");
  c->execute("INSERT INTO [Items] VALUES('bolt')");
  c->renameObject("Items", "ITEMS");
  // The handle's own catalog follows the change at once.
  auto rs = c->openRecordset("SELECT * FROM [ITEMS]", kCursorStatic, kLockOptimistic);
  ASSERT_EQ(rs->recordCount(), 1);
  std::vector<std::string> names;
  for (auto schema = c->openSchemaTables(); !schema->eof(); schema->moveNext())
    names.push_back(std::get<std::string>(schema->field(2).value));
  EXPECT_NE(std::find(names.begin(), names.end(), "ITEMS"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Items"), names.end());
  try {
    c->renameObject("Nothing", "Other");
    ADD_FAILURE();
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot find the input table or query 'Nothing'"), std::string::npos);
  }
  c->close();

  const std::string mdb97 = TempPath("format97.mdb");
  accessdb::testing::BuildAccess97Database(mdb97);
  auto d = NewConnection();
  d->open(JetString(mdb97));
  EXPECT_TRUE(d->isAccess97());
  d->close();
  EXPECT_THROW(d->isAccess97(), DataError);  // closed
}

TEST(AccessdbReadAdapter, QueryTextComesFromTheStoredDefinition) {
  const std::string file = SharedData("V2007/queryTestV2007.accdb");
  const std::string sql = ReadAccessQueryText(file, "SelectQuery");
  EXPECT_EQ(sql.rfind("SELECT", 0), 0u) << sql;
  EXPECT_NE(sql.back(), '\n');
  try {
    ReadAccessQueryText(file, "NoSuchQuery");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Item not found in this collection.");
  }
}

TEST(AccessdbReadAdapter, BulkInsertAppendsTypedRowsAtomically) {
  const std::string file = CopyToTemp(SharedData("templates/empty2010.accdb"), "bulk.accdb");
  auto c = NewConnection();
  c->open(AceString(file));
  c->execute("CREATE TABLE `B`([Name] TEXT(10),[N] INT,[D] DATETIME,[C] CURRENCY,[Y] BIT);");
  {
    auto bulk = c->bulkInsert("B", {"N", "Name", "D", "C", "Y"});
    bulk->addRow({int64_t(1), std::string("one"), DateTime{2024, 3, 1, 13, 45, 10, 0, 0}, Decimal{12345, 19, 4}, true});
    bulk->addRow({Null{}, std::string("two"), Null{}, Null{}, false});
    bulk->finish();
  }
  {
    // A failing row leaves the table as it was: no row of the batch stays.
    auto bulk = c->bulkInsert("B", {"Name"});
    bulk->addRow({std::string("ok")});
    EXPECT_THROW(bulk->addRow({std::string("far too long for ten")}), DataError);
  }
  auto rs = c->openRecordset("SELECT * FROM [B]");
  ASSERT_EQ(rs->recordCount(), 2);
  EXPECT_EQ(std::get<std::string>(rs->field(0).value), "one");
  EXPECT_EQ(std::get<int64_t>(rs->field(1).value), 1);
  EXPECT_EQ(std::get<DateTime>(rs->field(2).value), (DateTime{2024, 3, 1, 13, 45, 10, 0, 0}));
  EXPECT_EQ(std::get<Decimal>(rs->field(3).value).unscaled, 12345);
  EXPECT_EQ(std::get<bool>(rs->field(4).value), true);
  c->close();
  int status = 0;
  const std::string csv = RunCommand("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + ShellQuote(file) + " B", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ParseCsv(csv).size(), 3u) << csv;
  EXPECT_NE(csv.find("\"one\",1,\"2024-03-01 13:45:10\",1.2345,1"), std::string::npos) << csv;
}

// Long values over many LVAL pages: mdbtools is known to cut memos past
// 16 KB, so the truth here is what was written.
TEST(AccessdbReadAdapter, LongMemoAndOleValuesSpanningPagesReadBackWhole) {
  const std::string file = CopyToTemp(SharedData("templates/empty2003.mdb"), "long-values.mdb");
  auto c = NewConnection();
  c->open(JetString(file));
  c->execute("CREATE TABLE `L`([M] MEMO,[O] OLEOBJECT);");
  std::string memo;
  for (int i = 0; memo.size() < 60000; ++i) memo += (i % 3 ? "line " : "\xCE\xB1\xCE\xB2 ") + std::to_string(i) + "\n";
  Bytes ole(30000);
  for (size_t i = 0; i < ole.size(); ++i) ole[i] = uint8_t(i * 7 + (i >> 8));
  {
    auto bulk = c->bulkInsert("L", {"M", "O"});
    bulk->addRow({memo, ole});
    bulk->addRow({std::string("short"), Bytes{1, 2, 3}});
    bulk->finish();
  }
  c->close();
  auto d = NewConnection();
  d->open(JetString(file));
  auto rs = d->openRecordset("SELECT * FROM [L]");
  ASSERT_FALSE(rs->eof());
  EXPECT_EQ(std::get<std::string>(rs->field(0).value), memo);
  EXPECT_EQ(std::get<Bytes>(rs->field(1).value), ole);
  rs->moveNext();
  EXPECT_EQ(std::get<std::string>(rs->field(0).value), "short");
  EXPECT_EQ(std::get<Bytes>(rs->field(1).value), (Bytes{1, 2, 3}));
}
