// Keys, indexes and relationships written by the engine: CREATE TABLE with
// PRIMARY KEY / UNIQUE, CREATE INDEX on filled tables, DROP INDEX and
// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY, on every template
// version. Each file is judged three ways: our check (storage, indexes,
// relationships), mdbtools' mdb-schema, and `ferrolink-access schema`,
// whose Access SQL must build the same schema again in a fresh file.
// Refused statements (duplicates, nulls, orphans) must leave the file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "accessdb/error.h"
#include "accessdb/index/relationship_check.h"
#include "accessdb/write/page_allocator.h"
#include "accessdb/write/table_def_image.h"
#include "access_file_fixture.h"
#include "jet3_database_builder.h"

namespace accessdb::testing {
namespace {

// The tool's path is built from the FERROLINK_BINARY_DIR compile-time define, so the tests run the
// binary from the same build tree; SchemaOf and the check in KeyCheck both go through it.
std::string Tool() { return std::string(FERROLINK_BINARY_DIR) + "/ferrolink-access"; }

// The order matters: rows go in before CREATE INDEX so the index is built on a filled table, and
// both foreign keys come last so the rows already there are checked. The second foreign key names
// no referenced column, so it resolves to the primary key of Orders. 'bonap' only passes if the
// key is compared without regard to case, and the NULL CustomerID row needs no customer.
const std::vector<std::string> kShop = {
    "CREATE TABLE [Customers] ([CustomerID] TEXT(5) CONSTRAINT [PK_Customers] PRIMARY KEY, "
    "[CompanyName] TEXT(40) NOT NULL, [City] TEXT(15), [Code] LONG UNIQUE)",
    "CREATE TABLE [Orders] ([OrderID] COUNTER PRIMARY KEY, [CustomerID] TEXT(5), [OrderDate] DATETIME, "
    "[Freight] CURRENCY, CONSTRAINT [DayAndCustomer] UNIQUE ([OrderDate], [CustomerID] DESC))",
    "CREATE TABLE [Order Details] ([OrderID] LONG NOT NULL, [ProductID] LONG NOT NULL, [Quantity] SHORT, "
    "CONSTRAINT [PrimaryKey] PRIMARY KEY ([OrderID], [ProductID]))",
    "INSERT INTO [Customers] VALUES ('ALFKI', 'Alfreds Futterkiste', 'Berlin', 1)",
    "INSERT INTO [Customers] VALUES ('BONAP', 'Bon app''', 'Marseille', 2)",
    "INSERT INTO [Customers] VALUES ('ÄRGER', 'Ärger GmbH', NULL, NULL)",
    "INSERT INTO [Orders] ([CustomerID], [OrderDate], [Freight]) VALUES ('ALFKI', #2024-01-02#, 3.5)",
    "INSERT INTO [Orders] ([CustomerID], [OrderDate], [Freight]) VALUES ('bonap', #2024-01-03#, 7)",
    "INSERT INTO [Orders] ([CustomerID], [OrderDate], [Freight]) VALUES (NULL, #2024-01-04#, 0)",
    "INSERT INTO [Order Details] VALUES (1, 7, 10)",
    "INSERT INTO [Order Details] VALUES (2, 7, 1)",
    "CREATE INDEX [City] ON [Customers] ([City] DESC) WITH IGNORE NULL",
    "ALTER TABLE [Orders] ADD CONSTRAINT [CustomersOrders] FOREIGN KEY ([CustomerID]) REFERENCES [Customers] "
    "([CustomerID]) ON UPDATE CASCADE",
    "ALTER TABLE [Order Details] ADD CONSTRAINT [OrdersOrder Details] FOREIGN KEY ([OrderID]) REFERENCES [Orders] "
    "ON DELETE CASCADE",
};

// Merges the storage problems with the relationship check's problems; an empty vector is the only
// passing result, so a test that compares against an empty vector gets every message in its
// failure output.
std::vector<std::string> CheckAll(AccessCopy& file) {
  std::vector<std::string> problems = file.storageProblems();
  for (const auto& p : CheckRelationships(*file.openForRead()).problems) problems.push_back(p);
  return problems;
}

// stderr is merged into the captured text, so a failing schema command shows up as a mismatch in
// the string comparison rather than as silent empty output.
std::string SchemaOf(const std::string& path) { return testing::Run(Tool() + " schema " + Quote(path) + " 2>&1"); }

// The parameter is the template file that each copy starts from.
class KeysOnEveryVersion : public ::testing::TestWithParam<std::string> {};

TEST_P(KeysOnEveryVersion, ShopWithKeysChecksReadsBackAndRebuildsFromItsSchema) {
  AccessCopy file(GetParam());
  // run returns an empty string when every statement succeeds and the error text otherwise, so the
  // whole of kShop must go through without a refusal.
  ASSERT_EQ(file.run(kShop), "");
  // Rows that keep the relationships (the key compared as Access compares
  // text, without regard to case; a row without a customer) go in.
  ASSERT_EQ(file.run({"INSERT INTO [Orders] ([CustomerID], [OrderDate]) VALUES ('äRGER', #2024-02-02#)",
                      "INSERT INTO [Orders] ([CustomerID], [OrderDate]) VALUES (NULL, #2024-02-03#)",
                      "INSERT INTO [Order Details] VALUES (4, 7, 2)"}),
            "");
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});

  auto db = file.openForRead();
  auto customers = db->table("Customers");
  ASSERT_EQ(customers->logical_indexes.size(), 4u);  // PK_Customers, Code, City, .rC
  // Booleans add as 0 or 1, so these count the logical indexes of type 1 and type 2 among the four
  // on Customers; exactly one of each is expected.
  size_t primary = 0, foreign = 0;
  for (const auto& l : customers->logical_indexes) {
    primary += l.type == 1;
    foreign += l.type == 2;
  }
  EXPECT_EQ(primary, 1u);
  EXPECT_EQ(foreign, 1u);
  auto rels = ReadRelationships(*db);
  // The checks below assume the relationships come back in the order kShop created them:
  // CustomersOrders first, then OrdersOrder Details.
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].referenced_columns, std::vector<std::string>{"CustomerID"});
  EXPECT_TRUE(rels[0].cascadeUpdates());
  EXPECT_EQ(rels[1].referenced_columns, std::vector<std::string>{"OrderID"});  // the primary key, unnamed
  EXPECT_TRUE(rels[1].cascadeDeletes());

  // mdbtools sees the keys, the indexes and the first relationship.
  std::string mdb = testing::Run("mdb-schema --indexes --relations " + Quote(file.path()) + " postgres 2>/dev/null");
  // In its postgres output mdb-schema writes the names in lower case, so the expected text uses
  // lowercased table and column names. Only the referenced table in the FOREIGN KEY line keeps its
  // case.
  EXPECT_NE(mdb.find("ALTER TABLE \"customers\" ADD CONSTRAINT \"customers_pkey\" PRIMARY KEY (\"customerid\")"),
            std::string::npos) << mdb;
  EXPECT_NE(mdb.find("CREATE UNIQUE INDEX \"orders_dayandcustomer_idx\" ON \"orders\" (\"orderdate\", \"customerid\" DESC)"),
            std::string::npos) << mdb;
  EXPECT_NE(mdb.find("PRIMARY KEY (\"orderid\", \"productid\")"), std::string::npos) << mdb;
  EXPECT_NE(mdb.find("FOREIGN KEY (\"customerid\") REFERENCES \"Customers\"(\"customerid\") ON UPDATE CASCADE"),
            std::string::npos) << mdb;

  // The schema as Access SQL builds the same schema in a fresh file.
  const std::string schema = SchemaOf(file.path());
  AccessCopy again(GetParam());
  std::vector<std::string> statements;
  // The schema is split at each ';', and `at` moves past the semicolon. Text after the last ';' is
  // never taken. For "A;\nB;\n" the pieces are "A" and "\nB", and the trailing "\n" is dropped.
  for (size_t at = 0, end; (end = schema.find(';', at)) != std::string::npos; at = end + 1) {
    std::string s = schema.substr(at, end - at);
    // This skips pieces made only of spaces and newlines, such as the empty piece between two
    // adjacent semicolons.
    if (s.find_first_not_of(" \n") != std::string::npos) statements.push_back(s);
  }
  ASSERT_EQ(again.run(statements), "") << schema;
  // The rebuilt file must print the identical schema text, so the output is a fixed point: running
  // it again reproduces it exactly.
  EXPECT_EQ(SchemaOf(again.path()), schema);
  EXPECT_EQ(CheckAll(again), std::vector<std::string>{});
}

// Each template version runs the full test once; the refusal test uses a 2010 template instead.
INSTANTIATE_TEST_SUITE_P(Templates, KeysOnEveryVersion,
                         ::testing::Values("templates/empty2003.mdb", "templates/empty2007.accdb",
                                           "templates/empty2016.accdb"));

// Statements the engine refuses, with Access's text and the file untouched.
TEST(KeyRefusals, LeaveTheFileByteForByteAsItWas) {
  AccessCopy file("templates/empty2010.accdb");
  ASSERT_EQ(file.run(kShop), "");
  struct Case {
    std::string statement, message;
  };
  // Each message only has to appear as a substring of the error. The statements are tried one by
  // one on the same file, so each also relies on the earlier refusals having changed nothing.
  const std::vector<Case> cases = {
      {"CREATE UNIQUE INDEX [OneCity] ON [Order Details] ([ProductID])", "duplicate values in the index"},
      {"CREATE INDEX [NoNulls] ON [Customers] ([City]) WITH DISALLOW NULL", "cannot contain a Null value"},
      {"CREATE UNIQUE INDEX [Again] ON [Customers] ([Code]) WITH PRIMARY", "Primary key already exists."},
      {"CREATE INDEX [City] ON [Customers] ([CompanyName])", "already has an index named 'City'"},
      {"CREATE INDEX [X] ON [Customers] ([Nowhere])", "Invalid field definition 'Nowhere'"},
      {"CREATE INDEX [X] ON [Nowhere] ([City])", "Nowhere"},
      {"INSERT INTO [Customers] VALUES ('alfki', 'Twice', NULL, NULL)", "duplicate values in the index"},
      {"INSERT INTO [Order Details] VALUES (1, 7, 99)", "duplicate values in the index"},
      {"INSERT INTO [Orders] ([CustomerID], [OrderDate]) VALUES ('NOONE', #2024-02-02#)",
       "a related record is required in table 'Customers'"},
      {"INSERT INTO [Order Details] VALUES (99, 7, 1)", "a related record is required in table 'Orders'"},
      {"DROP INDEX [CustomersOrders] ON [Orders]", "used in a relationship"},
      {"DROP INDEX [PK_Customers] ON [Customers]", "used in a relationship"},
      {"DROP INDEX [Missing] ON [Customers]", "isn't an index in this table"},
      {"DROP TABLE [Customers]", "used in a relationship"},
      {"ALTER TABLE [Orders] ADD CONSTRAINT [ByCity] FOREIGN KEY ([CustomerID]) REFERENCES [Customers] ([City])",
       "No unique index found"},
      {"ALTER TABLE [Order Details] ADD CONSTRAINT [Wrong] FOREIGN KEY ([Quantity]) REFERENCES [Customers] "
       "([Code])", "same number of fields with the same data types"},
      {"ALTER TABLE [Order Details] ADD CONSTRAINT [Orphans] FOREIGN KEY ([ProductID]) REFERENCES [Orders] "
       "([OrderID])", "a related record is required in table 'Orders'"},
      {"ALTER TABLE [Orders] ADD CONSTRAINT [CustomersOrders] FOREIGN KEY ([CustomerID]) REFERENCES [Customers]",
       "already exists"},
      {"CREATE TABLE [Two] ([a] LONG PRIMARY KEY, [b] LONG PRIMARY KEY)", "Primary key already exists."},
      {"CREATE TABLE [Pics] ([p] LONGBINARY UNIQUE)", "Invalid field data type."},
  };
  // A single snapshot taken before any refusal. Every case is compared against it, so a change
  // from any statement fails that case and every case after it.
  const std::vector<uint8_t> before = ReadFileBytes(file.path());
  for (const Case& c : cases) {
    std::string error = file.run({c.statement});
    EXPECT_NE(error.find(c.message), std::string::npos) << c.statement << "\n -> " << error;
    EXPECT_EQ(ReadFileBytes(file.path()), before) << c.statement;
  }
  // After all the refusals the untouched file must still pass the storage and relationship checks.
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
}

// Replacing a table that relationships use (an overwrite built under
// another name): the relationships go over to the new table in the same
// step; one the new rows break refuses the replace and leaves the file as
// it was.
TEST(ReplaceTable, CarriesTheRelationshipsOfTheTableItReplaces) {
  AccessCopy file("templates/empty2007.accdb");
  ASSERT_EQ(file.run(kShop), "");
  // The replacement has the same columns as Customers. Its primary key has its own name, and Code
  // carries no UNIQUE.
  const std::string again = "CREATE TABLE [~new] ([CustomerID] TEXT(5) CONSTRAINT [PK_new] PRIMARY KEY, "
                            "[CompanyName] TEXT(40) NOT NULL, [City] TEXT(15), [Code] LONG)";
  // This goes straight to the executor's replaceTable and turns an AccessError into its message,
  // returning "" on success. The writable database is closed when the lambda returns, before the
  // file's bytes are read.
  auto replace = [&](const std::string& source, const std::string& target) -> std::string {
    auto db = file.openForWrite();
    sql::Executor ex(*db);
    try {
      ex.replaceTable(source, target);
    } catch (const AccessError& e) {
      return e.what();
    }
    return "";
  };
  // Without BONAP the order of 'bonap' would lose its customer.
  ASSERT_EQ(file.run({again, "INSERT INTO [~new] VALUES ('ALFKI', 'Alfreds', 'Berlin', 1)",
                      "INSERT INTO [~new] VALUES ('ÄRGER', 'Ärger', NULL, NULL)"}),
            "");
  const std::vector<uint8_t> before = ReadFileBytes(file.path());
  // Orders still holds the 'bonap' order, and ~new has only ALFKI and ÄRGER, so carrying
  // CustomersOrders over fails and the replace must leave no trace.
  EXPECT_NE(replace("~new", "Customers").find("a related record is required in table 'Customers'"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(file.path()), before);

  ASSERT_EQ(file.run({"INSERT INTO [~new] VALUES ('BONAP', 'Bon app', 'Marseille', 2)"}), "");
  // With BONAP present every order finds its customer; afterwards the name ~new must no longer
  // exist in the file.
  EXPECT_EQ(replace("~new", "Customers"), "");
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
  auto db = file.openForRead();
  EXPECT_EQ(db->findObject("~new"), nullptr);
  auto rels = ReadRelationships(*db);
  // Both relationships survive the replace. Only CustomersOrders is checked for the new target,
  // its column and its cascade flag.
  ASSERT_EQ(rels.size(), 2u);
  for (const auto& r : rels) {
    if (r.name != "CustomersOrders") continue;
    EXPECT_EQ(r.referenced_table, "Customers");
    EXPECT_EQ(r.referenced_columns, std::vector<std::string>{"CustomerID"});
    EXPECT_TRUE(r.cascadeUpdates());
  }
  // The relationship holds on the new table: an order needs its customer.
  EXPECT_NE(file.run({"INSERT INTO [Orders] ([CustomerID]) VALUES ('NOONE')"}).find("a related record is required"),
            std::string::npos);
  // Dropping the new Customers is refused, so the relationship really points at the replacing
  // table.
  EXPECT_NE(file.run({"DROP TABLE [Customers]"}).find("used in a relationship"), std::string::npos);
}

// Indexes come and go without leaking pages: the definition grows past one
// page and shrinks back, and the index pages are freed.
TEST(IndexLifecycle, CreateAndDropOnAFilledWideTableKeepsTheFileSoundAndFreesThePages) {
  AccessCopy file("templates/empty2003.mdb");
  std::string create = "CREATE TABLE [Wide] (";
  // The first column gets no leading comma. For c = 0 this appends "[column number 0] LONG", and
  // for c = 1 it appends ", [column number 1] LONG".
  for (int c = 0; c < 60; ++c) create += (c ? ", [column number " : "[column number ") + std::to_string(c) + "] LONG";
  ASSERT_EQ(file.run({create + ")"}), "");
  {
    auto db = file.openForWrite();
    sql::Executor ex(*db);
    std::vector<std::vector<Value>> rows;
    for (int r = 0; r < 2000; ++r) {
      std::vector<Value> row(60);
      // Values lie in 0..5002. For r = 1, c = 0 the value is 7919 % 5003 = 2916. The largest sum,
      // 1999*7919 + 59*104729, is about 22 million and fits in an int.
      for (int c = 0; c < 60; ++c) row[size_t(c)].setInt((r * 7919 + c * 104729) % 5003);
      rows.push_back(std::move(row));
    }
    // appendRows loads all 2000 rows in one call rather than through INSERT statements. The
    // enclosing block closes the writable database before the SQL runs.
    ex.appendRows("Wide", rows);
  }
  // Each round creates 30 two-column indexes, on column pairs (0,1), (2,3) … (58,59), with the
  // first column descending. It checks the file and then drops them all.
  auto cycle = [&]() {
    std::vector<std::string> statements;
    for (int i = 0; i < 30; ++i)
      statements.push_back("CREATE INDEX [index on column " + std::to_string(i * 2) + "] ON [Wide] ([column number " +
                           std::to_string(i * 2) + "] DESC, [column number " + std::to_string(i * 2 + 1) + "])");
    // An ASSERT inside the lambda only returns from the lambda, so a failure here is reported and
    // the test goes on.
    ASSERT_EQ(file.run(statements), "");
    EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
    EXPECT_EQ(file.openForRead()->table("Wide")->logical_indexes.size(), 30u);
    statements.clear();
    for (int i = 0; i < 30; ++i)
      statements.push_back("DROP INDEX [index on column " + std::to_string(i * 2) + "] ON [Wide]");
    ASSERT_EQ(file.run(statements), "");
    EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
  };
  // A second round has to succeed on the file the first round left behind.
  cycle();
  cycle();
  // Every index page went back: none is left that names the table.
  auto db = file.openForRead();
  auto wide = db->table("Wide");
  EXPECT_TRUE(wide->real_indexes.empty());
  size_t index_pages = 0;
  const auto bytes = ReadFileBytes(file.path());
  const size_t page_size = db->format().page_size;
  // Only whole pages are scanned; a partial page at the end of the file is ignored.
  for (size_t at = 0; at + page_size <= bytes.size(); at += page_size) {
    const uint8_t* p = bytes.data() + at;
    // Bytes 4–7 of the page are read as a little-endian 32-bit number and compared with the
    // table's definition page.
    const uint32_t owner = uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
    // A page is counted when its first byte is 0x03 or 0x04 and it names Wide's definition page in
    // those bytes; none may remain after the drops.
    if ((p[0] == 0x03 || p[0] == 0x04) && owner == wide->tdef_page) ++index_pages;
  }
  EXPECT_EQ(index_pages, 0u);
  // The index churn must not have touched the 2000 rows.
  EXPECT_EQ(file.rows("Wide").size(), 2000u);
}

// ALTER TABLE ... DROP CONSTRAINT takes a relationship away with its two
// indexes (the referenced side keeps its primary key), and a key with its
// index; then the tables can go.
TEST(DropConstraint, RelationshipsAndKeysGoWithTheirIndexes) {
  AccessCopy file("templates/empty2007.accdb");
  ASSERT_EQ(file.run(kShop), "");
  // CustomersOrders belongs to Orders, the referencing table. Asking Customers to drop it is
  // refused.
  EXPECT_NE(file.run({"ALTER TABLE [Customers] DROP CONSTRAINT [CustomersOrders]"}).find(
                "Can't find table or constraint."), std::string::npos);
  // The unnamed UNIQUE on Code is dropped by the name of its index, Code.
  ASSERT_EQ(file.run({"ALTER TABLE [Orders] DROP CONSTRAINT [CustomersOrders]",
                      "ALTER TABLE [Customers] DROP CONSTRAINT [Code]"}),
            "");
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
  auto db = file.openForRead();
  std::vector<std::string> names;
  for (const auto& l : db->table("Customers")->logical_indexes) names.push_back(l.name);
  std::sort(names.begin(), names.end());
  // Sorting makes the comparison independent of the order in which the logical indexes are stored.
  EXPECT_EQ(names, (std::vector<std::string>{"City", "PK_Customers"}));
  EXPECT_EQ(db->table("Orders")->logical_indexes.size(), 3u);  // PrimaryKey, DayAndCustomer, .rC
  ASSERT_EQ(ReadRelationships(*db).size(), 1u);
  // The read handle is closed before statements open the file for writing.
  db.reset();
  // Customers has no relationship left and can go. Orders is still referenced by Order Details
  // until that constraint is dropped first.
  ASSERT_EQ(file.run({"DROP TABLE [Customers]", "ALTER TABLE [Order Details] DROP CONSTRAINT [OrdersOrder Details]",
                      "DROP TABLE [Orders]"}),
            "");
  // A column's own REFERENCES clause makes the same relationship.
  ASSERT_EQ(file.run({"CREATE TABLE [Lines] ([Line] COUNTER PRIMARY KEY, "
                      "[Details] LONG CONSTRAINT [DetailsLines] REFERENCES [Order Details] ([OrderID]))"}),
            "No unique index found for the referenced field of the primary table.");
  ASSERT_EQ(file.run({"CREATE TABLE [Lines] ([Line] COUNTER PRIMARY KEY, [Self] LONG REFERENCES [Lines])",
                      "INSERT INTO [Lines] ([Self]) VALUES (NULL)", "INSERT INTO [Lines] ([Self]) VALUES (1)"}),
            "");
  EXPECT_EQ(file.run({"INSERT INTO [Lines] ([Self]) VALUES (7)"}),
            "You cannot add or change a record because a related record is required in table 'Lines'.");
  ASSERT_EQ(ReadRelationships(*file.openForRead()).size(), 1u);
  // The unnamed constraint gets the referenced table's name followed by the referencing table's
  // name, here Lines twice, the same pattern as CustomersOrders.
  EXPECT_EQ(ReadRelationships(*file.openForRead())[0].name, "LinesLines");
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
  ASSERT_EQ(file.run({"ALTER TABLE [Lines] DROP CONSTRAINT [LinesLines]"}), "");
  EXPECT_EQ(CheckAll(file), std::vector<std::string>{});
  EXPECT_TRUE(ReadRelationships(*file.openForRead()).empty());
}

// `check` finds a relationship that lost an index and exits non-zero.
TEST(KeyCheck, ARelationshipWithoutItsIndexFailsTheCheck) {
  AccessCopy file("templates/empty2003.mdb");
  ASSERT_EQ(file.run(kShop), "");
  // The untouched shop must pass check with exit status 0 before the damage below is made.
  int status = 0;
  testing::Run(Tool() + " check " + Quote(file.path()), &status);
  EXPECT_EQ(status, 0);
  {
    auto db = file.openForWrite();
    const uint32_t customers = db->table("Customers")->tdef_page;
    // The edit runs between begin and commit. TableDefImage loads the Customers definition, the
    // first logical index of type 2 is removed, and the image is written back through the
    // allocator.
    db->pager().begin();
    write::PageAllocator alloc(db->pager(), db->format());
    write::TableDefImage image(alloc, customers);
    auto fk = std::find_if(image.logical.begin(), image.logical.end(), [](const auto& l) { return l.type == 2; });
    ASSERT_NE(fk, image.logical.end());
    image.logical.erase(fk);
    image.write(alloc);
    db->pager().commit();
  }
  const std::string out = testing::Run(Tool() + " check " + Quote(file.path()), &status);
  // Removing that one entry must make check exit non-zero and report the problem from both sides
  // quoted below.
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("relationship 'CustomersOrders': the foreign-key index of 'Customers' is missing"),
            std::string::npos) << out;
  EXPECT_NE(out.find("foreign-key index 'CustomersOrders' points at no index"), std::string::npos) << out;
}

// Access 97 files take keys and relationships too (their index blocks are
// shorter and carry no 0x80 flag).
TEST(KeysOnAccess97, ShopWithKeysChecks) {
  ScratchDir dir;
  const std::string path = dir.file("shop97.mdb");
  // The Access 97 file is built by the test helper rather than copied from a template.
  BuildAccess97Database(path);
  auto db = Database::open(path, {"", true});
  ASSERT_EQ(RunStatements(*db, kShop), "");
  // The handle used for the statements is closed before the file is reopened with default options
  // for the checks.
  db.reset();
  db = Database::open(path);
  EXPECT_EQ(StorageProblems(*db), std::vector<std::string>{});
  EXPECT_EQ(CheckRelationships(*db).problems, std::vector<std::string>{});
  // Every real index on Orders must have bit 0x80 of its flags clear.
  for (const auto& r : db->table("Orders")->real_indexes) EXPECT_EQ(r.flags & 0x80, 0) << "Access 97 index flags";
  // Only --indexes is passed here, so only the composite primary key of Order Details is looked
  // for.
  std::string mdb = testing::Run("mdb-schema --indexes " + Quote(path) + " postgres 2>/dev/null");
  EXPECT_NE(mdb.find("PRIMARY KEY (\"orderid\", \"productid\")"), std::string::npos) << mdb;
}

}  // namespace
}  // namespace accessdb::testing
