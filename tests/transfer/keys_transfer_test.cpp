// Keys, indexes, AutoNumber and relationships going to SQL Server with the
// tables, against the fake back ends: which statements, in which order,
// what the summary names instead, and the switch that turns it all off.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transfer/transfer_fixture.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/key_statements.h"
#include "transfer/sqlserver_to_access.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

// Builds a one-column foreign key from `column` to `to`.`to_column`; its delete and update rules
// and its enforced flag stay at the ForeignKeySchema defaults, so tests set them afterwards where
// a case needs a rule.
data::ForeignKeySchema Relationship(const std::string& name, const std::string& column, const std::string& to,
                                    const std::string& to_column) {
  data::ForeignKeySchema fk;
  fk.name = name;
  fk.columns = {column};
  fk.referenced_table = to;
  fk.referenced_columns = {to_column};
  return fk;
}

// Fixture for the Access-to-SQL-Server direction: its helpers put tables and the schemas the fake
// Access back end reports for them in place before a test selects and sends them.
class KeysToSqlServer : public ::testing::Test, public TransferFixture {
 protected:
  // Orders: AutoNumber ID (next 11, rows 3 and 7), a unique Code that may
  // be empty, a descending date index; it refers to Customers (sent with
  // it, cascading), to Products (not sent) and, unenforced, to Regions.
  void addOrders() {
    // The rows hold IDs 3 and 7 while the schema below says the next AutoNumber is 11, so the
    // server must be reseeded rather than left to go on from its largest row; the second row's
    // empty Code checks that the unique index lets empty values repeat.
    env.access.addTable("Orders",
                        {MakeField("ID", ado::kInteger), MakeField("Code", ado::kVarWChar, 10),
                         MakeField("Customer", ado::kInteger), MakeField("Placed", ado::kDate)},
                        Rows{{Value{int64_t{3}}, Value{std::string("A")}, Value{int64_t{1}}, Value{data::Null{}}},
                             {Value{int64_t{7}}, Value{data::Null{}}, Value{int64_t{1}}, Value{data::Null{}}}});
    data::TableSchema s;
    s.table = "Orders";
    // The Access name PrimaryKey is not kept: the expected statements name the key PK_ plus the
    // table name.
    s.primary_key_name = "PrimaryKey";
    s.primary_key = {{"ID", false}};
    // Each index gives its name, whether it is unique, its columns with a descending flag, a
    // filter and included columns; Placed is descending, so its index comes out with DESC.
    s.indexes = {{"Code", true, {{"Code", false}}, {}, {}}, {"Placed", false, {{"Placed", true}}, {}, {}}};
    // IdentitySchema here is seed 1, increment 1, next 11, as the expected IDENTITY(1,1) and
    // RESEED 10 show; Customer is required, so it alone is declared NOT NULL besides the identity.
    s.columns = {{"ID", false, "", data::IdentitySchema{1, 1, 11}, false},
                 {"Code", false, "", std::nullopt, false},
                 {"Customer", true, "", std::nullopt, false},
                 {"Placed", false, "", std::nullopt, false}};
    // Only Customers is sent with Orders, so this is the one relationship that becomes a FOREIGN
    // KEY; Products is never added and Regions is unenforced, so both become notes instead.
    data::ForeignKeySchema to_customers = Relationship("CustomersOrders", "Customer", "Customers", "No");
    to_customers.on_delete = data::ReferenceAction::Cascade;
    data::ForeignKeySchema to_regions = Relationship("RegionsOrders", "Customer", "Regions", "ID");
    to_regions.enforced = false;
    s.foreign_keys = {to_customers, Relationship("ProductsOrders", "Customer", "Products", "ID"), to_regions};
    env.access.table_schemas["Orders"] = s;
  }
  void addCustomers() {
    env.access.addTable("Customers", {MakeField("No", ado::kInteger)}, Rows{{Value{int64_t{1}}}});
    data::TableSchema s;
    s.table = "Customers";
    s.primary_key_name = "PrimaryKey";
    s.primary_key = {{"No", false}};
    s.columns = {{"No", false, "", std::nullopt, false}};
    env.access.table_schemas["Customers"] = s;
  }
  // The final report is the last message shown; an empty string means nothing was shown at all.
  QString summary() {
    const QStringList shown = env.script().messages();
    return shown.isEmpty() ? QString() : shown.last();
  }
};

TEST_F(KeysToSqlServer, KeysIndexesAutoNumberAndRelationshipsFollowTheRows) {
  addOrders();
  addCustomers();
  addSelected(list1, "Orders");
  addSelected(list1, "Customers");  // sent first: entries go from the bottom up
  SendTablesToSqlServer(parts());

  // Each table gets its own transaction: the staging column tempid0 carries the bulk copy and is
  // dropped afterwards, and the key, indexes and reseed follow the rows. The foreign key comes
  // only after both commits, since it needs the primary key of Customers to exist.
  const std::vector<std::string> expected{
      "BEGIN TRANSACTION",
      "CREATE TABLE [Customers]( [tempid0] INT NOT NULL,[No] INT NOT NULL)",
      "BULK Customers(tempid0,No)",
      "FINISH Customers",
      "ALTER TABLE [Customers] DROP COLUMN [tempid0]",
      "ALTER TABLE [Customers] ADD CONSTRAINT [PK_Customers] PRIMARY KEY ([No])",
      "COMMIT",
      "BEGIN TRANSACTION",
      "CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[ID] INT IDENTITY(1,1) NOT NULL,[Code] NVARCHAR(10),"
      "[Customer] INT NOT NULL,[Placed] DATETIME2)",
      "SET IDENTITY_INSERT [Orders] ON",
      "BULK Orders(tempid0,ID,Code,Customer,Placed)",
      "FINISH Orders",
      "SET IDENTITY_INSERT [Orders] OFF",
      "ALTER TABLE [Orders] DROP COLUMN [tempid0]",
      "ALTER TABLE [Orders] ADD CONSTRAINT [PK_Orders] PRIMARY KEY ([ID])",
      // Access lets many rows leave a unique index empty
      "CREATE UNIQUE INDEX [Code] ON [Orders] ([Code]) WHERE [Code] IS NOT NULL",
      "CREATE INDEX [Placed] ON [Orders] ([Placed] DESC)",
      // Access would have given the next row 11
      "DBCC CHECKIDENT (N'[Orders]', RESEED, 10) WITH NO_INFOMSGS",
      "COMMIT",
      // after every table's rows
      "ALTER TABLE [Orders] ADD CONSTRAINT [CustomersOrders] FOREIGN KEY ([Customer]) REFERENCES [Customers] ([No]) "
      "ON DELETE CASCADE",
      "CLOSE"};
  // The whole log is compared, so any change in the order of statements fails this test.
  EXPECT_EQ(env.sql_server.log, expected);
  EXPECT_EQ(env.sql_server.inserted["Orders"].size(), 2u);
  // Relationships left out are noted in the order they appear in foreign_keys, each with its own
  // reason.
  EXPECT_EQ(summary(), "Sent: Customers, Orders\r\nNotes:\r\n"
                       "relationship ProductsOrders (Orders to Products) not created: Products was not sent with it\r\n"
                       "relationship RegionsOrders (Orders to Regions) not created: Access does not enforce it");
}

TEST_F(KeysToSqlServer, TurnedOffTheTablesGoAsColumnsAndRowsOnly) {
  addOrders();
  addSelected(list1, "Orders");
  // With keys turned off nothing is required, there is no IDENTITY, no IDENTITY_INSERT and no
  // constraint or index, and no message is shown at all.
  keep_keys = false;
  SendTablesToSqlServer(parts());
  const std::vector<std::string> expected{
      "BEGIN TRANSACTION",
      "CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[ID] INT,[Code] NVARCHAR(10),[Customer] INT,[Placed] DATETIME2)",
      "BULK Orders(tempid0,ID,Code,Customer,Placed)",
      "FINISH Orders",
      "ALTER TABLE [Orders] DROP COLUMN [tempid0]",
      "COMMIT",
      "CLOSE"};
  EXPECT_EQ(env.sql_server.log, expected);
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(KeysToSqlServer, AFailedTableTurnsItsIdentityInsertOffSoTheNextOneGoes) {
  addOrders();
  addCustomers();
  // Giving Customers an identity too makes both tables switch IDENTITY_INSERT on; SQL Server
  // allows it on for only one table per session, so Orders must switch it off before Customers can
  // go.
  env.access.table_schemas["Customers"].columns[0].identity = data::IdentitySchema{1, 1, 2};
  // The fake server fails the bulk copy of Orders, which comes after IDENTITY_INSERT was turned on
  // for it.
  env.sql_server.failStatementsContaining("BULK Orders", "The connection broke.");
  addSelected(list1, "Customers");
  addSelected(list1, "Orders");  // sent first, fails during its copy
  SendTablesToSqlServer(parts());

  const auto& log = env.sql_server.log;
  // Returns the position of the first log entry equal to `entry`.
  const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  EXPECT_LT(at("SET IDENTITY_INSERT [Orders] OFF"), at("ROLLBACK"));
  EXPECT_LT(at("ROLLBACK"), at("SET IDENTITY_INSERT [Customers] ON"));
  // A count of one shows the failure path sends OFF exactly once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "SET IDENTITY_INSERT [Orders] OFF"), 1);
  // the relationship's table failed: nothing is created for it
  EXPECT_EQ(env.sql_server.statementsStartingWith("ALTER TABLE [Orders] ADD CONSTRAINT [CustomersOrders]").size(), 0u);
  // The server's error text is reported under the failed table's name, and Customers still counts
  // as sent.
  EXPECT_TRUE(summary().contains("Orders: The connection broke.")) << summary().toStdString();
  EXPECT_TRUE(summary().contains("Sent: Customers")) << summary().toStdString();
}

TEST_F(KeysToSqlServer, UnreadableKeysLeaveTheTableToGoWithItsRowsAndANote) {
  addOrders();
  // Every schema read from the fake Access back end now fails, so the table has no keys, identity
  // or required columns to go with.
  env.access.table_schema_error = data::DataError("The table's definition is damaged.");
  addSelected(list1, "Orders");
  SendTablesToSqlServer(parts());
  // The prefix shows ID declared as a plain INT: no IDENTITY and no NOT NULL came from the unread
  // schema.
  EXPECT_EQ(env.sql_server.statementsStartingWith("CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[ID] INT,").size(),
            1u);
  EXPECT_EQ(summary(), "Sent: Orders\r\nNotes:\r\nOrders: keys and indexes not read: The table's definition is damaged.");
}

// Fixture for the other direction: the schema is read from the fake SQL Server back end and the
// statements land in the fake Access one.
class KeysToAccess : public ::testing::Test, public TransferFixture {
 protected:
  // Orders on SQL Server: IDENTITY ID, the unique Code as the other
  // direction writes it (leaving empty codes out), a filtered and an
  // including index, a default; it refers to Customers (SET NULL on
  // delete) and to Products, which is not sent.
  void addOrders() {
    env.sql_server.addTable("Orders",
                            {MakeField("ID", ado::kInteger), MakeField("Code", ado::kVarWChar, 10),
                             MakeField("Customer", ado::kInteger)},
                            Rows{{Value{int64_t{3}}, Value{std::string("A")}, Value{int64_t{1}}}});
    data::TableSchema s;
    s.table = "Orders";
    s.primary_key_name = "PK_Orders";
    s.primary_key = {{"ID", false}};
    // The filter on Code is exactly the one the other direction writes, so it comes back as a
    // plain unique index; the other filter on Recent and the included column of ByCustomer cannot
    // be held by Access and become notes.
    s.indexes = {{"Code", true, {{"Code", false}}, "([Code] IS NOT NULL)", {}},
                 {"Recent", false, {{"ID", true}}, "([ID]>(100))", {}},
                 {"ByCustomer", false, {{"Customer", false}}, {}, {"Code"}}};
    // Defaults are in the server's parenthesised form: (N'none') turns into 'none' for Access,
    // while (getdate()) is computed and is left out with a note.
    s.columns = {{"ID", true, "", data::IdentitySchema{1, 1, 4}, false},
                 {"Code", false, "(N'none')", std::nullopt, false},
                 {"Customer", true, "(getdate())", std::nullopt, false}};
    data::ForeignKeySchema to_customers = Relationship("FK_Orders_Customers", "Customer", "Customers", "No");
    to_customers.on_delete = data::ReferenceAction::SetNull;
    s.foreign_keys = {to_customers, Relationship("FK_Orders_Products", "Customer", "Products", "ID")};
    env.sql_server.table_schemas["Orders"] = s;
    env.sql_server.addTable("Customers", {MakeField("No", ado::kInteger)}, Rows{{Value{int64_t{1}}}});
  }
};

TEST_F(KeysToAccess, IdentityKeysAndIndexesFollowWhatAccessCannotHoldIsNamed) {
  addOrders();
  addSelected(list2, "Orders");
  addSelected(list2, "Customers");
  SendTablesToAccess(parts());
  // The identity becomes COUNTER, Access names the primary key PrimaryKey, and the foreign key to
  // Customers loses its SET NULL rule.
  const std::vector<std::string> expected{
      "CREATE TABLE `Customers`([No] INT);",
      "CREATE TABLE `Orders`([ID] COUNTER,[Code] TEXT(10) DEFAULT 'none',[Customer] INT NOT NULL);",
      "ALTER TABLE [Orders] ADD CONSTRAINT [PrimaryKey] PRIMARY KEY ([ID])",
      "CREATE UNIQUE INDEX [Code] ON [Orders] ([Code])",
      "ALTER TABLE [Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([Customer]) REFERENCES [Customers] ([No])"};
  EXPECT_EQ(env.access.statements, expected);
  // All notes arrive in the one summary message.
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_EQ(env.script().messages()[0],
            "Sent: Customers, Orders\r\nNotes:\r\n"
            "Orders: default (getdate()) of Customer not carried: Access gets only a number or a text\r\n"
            "Orders: index Recent not carried: Access has no filtered index (([ID]>(100)))\r\n"
            "Orders: index ByCustomer not carried: Access has no included columns\r\n"
            "foreign key FK_Orders_Customers (Orders to Customers) created without ON DELETE SET NULL (Access has no such "
            "rule)\r\n"
            "foreign key FK_Orders_Products (Orders to Products) not created: Products was not sent with it");
}

TEST_F(KeysToAccess, TurnedOffOrRefusedTheTableStaysAsTheOriginalMadeIt) {
  addOrders();
  addSelected(list2, "Orders");
  keep_keys = false;
  SendTablesToAccess(parts());
  // Turned off, the table keeps only its columns: no COUNTER, default, NOT NULL or key, and no
  // notes.
  EXPECT_EQ(env.access.statements,
            std::vector<std::string>{"CREATE TABLE `Orders`([ID] INT,[Code] TEXT(10),[Customer] INT);"});
  EXPECT_TRUE(env.script().shown.empty());

  env.access.statements.clear();
  // Emptying the fake Access tables lets the second run create Orders anew without being asked to
  // overwrite it.
  env.access.tables.clear();
  list1.clear();
  keep_keys = true;
  env.access.failStatementsContaining("PRIMARY KEY", "Syntax error in CONSTRAINT clause.");
  SendTablesToAccess(parts());
  // Customers is not selected this time, so its foreign key becomes a note and no statement is
  // tried for it.
  EXPECT_EQ(env.access.statements.size(), 3u);  // the table, its refused key, its index
  EXPECT_TRUE(env.script().messages().last().contains(
      "Orders: not kept: ALTER TABLE [Orders] ADD CONSTRAINT [PrimaryKey] PRIMARY KEY ([ID]): Syntax error in CONSTRAINT "
      "clause."));
  // The table made before its key was refused still counts as sent and appears in the Access list.
  EXPECT_EQ(entries(list1), QStringList{"Orders"});
}

// ReseedStatement is given the table name, the identity column, the row count and the largest
// value found. With next 11, a largest value of 7 means the server would give 8, so it is reseeded
// to 10; at 10 or 40 it already goes on at 11 or above. With rows but no largest value it reseeds
// too. The ']' in the name is doubled inside the quoted bracket name.
TEST(KeyStatements, AccessesNextAutoNumberIsKeptOnlyWhereTheServerWouldGoLower) {
  data::ColumnSchema id{"ID", false, "", data::IdentitySchema{1, 1, 11}, false};
  struct Case {
    int64_t rows;
    std::optional<int64_t> largest;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {2, 7, QStringLiteral("DBCC CHECKIDENT (N'[T]]x]', RESEED, 10) WITH NO_INFOMSGS")},
      {2, 10, std::nullopt},  // the server goes on at 11 itself
      {2, 40, std::nullopt},
      {2, std::nullopt, QStringLiteral("DBCC CHECKIDENT (N'[T]]x]', RESEED, 10) WITH NO_INFOMSGS")},
      {0, std::nullopt, std::nullopt},  // an empty table is created with the seed (PlanSqlServerKeys)
  };
  for (const Case& c : cases) EXPECT_EQ(ReseedStatement("T]x", id, c.rows, c.largest), c.expected) << c.rows;
  // Without a known next value there is nothing to keep, so no reseed.
  id.identity->next.reset();
  EXPECT_EQ(ReseedStatement("T", id, 2, 1), std::nullopt);

  data::TableSchema empty;
  empty.columns = {id};
  empty.columns[0].identity->next = 11;
  // With no rows the identity is created seeded at Access's next value, 11; the column is matched
  // regardless of case and the trailing comma of the piece is kept. With rows the seed stays 1 and
  // a reseed does the rest.
  EXPECT_EQ(PlanSqlServerKeys(empty, "T", false, 0).declare("id", " INT,"), " INT IDENTITY(11,1) NOT NULL,");
  EXPECT_EQ(PlanSqlServerKeys(empty, "T", false, 5).declare("ID", " INT"), " INT IDENTITY(1,1) NOT NULL");
  EXPECT_EQ(PlanSqlServerKeys(empty, "T", false, 5).declare("Other", " INT,"), " INT,");
  // Customized column types drop the AutoNumber with a note naming the table.
  EXPECT_EQ(PlanSqlServerKeys(empty, "T", true, 5).notes, QStringList{"T: AutoNumber not kept: the column types were customized"});
}

TEST(KeyStatements, ABulkLoadedTableMakesItsRequiredTextColumnsRequiredOnceTheRowsAreIn) {
  // db-lib sends an empty text or binary value as NULL and the load sets it
  // afterwards, so only those columns wait; the others keep NOT NULL.
  data::TableSchema schema;
  // Every column but Free is required; the checks below show which become NOT NULL at once and
  // which wait for the rows.
  schema.columns = {{"ID", true, "", data::IdentitySchema{1, 1, 3}, false}, {"Name", true, "", std::nullopt, false},
                    {"Data", true, "", std::nullopt, false}, {"Memo", true, "", std::nullopt, false},
                    {"Old", true, "", std::nullopt, false}, {"When", true, "", std::nullopt, false},
                    {"Free", false, "", std::nullopt, false}};
  const SqlServerKeyPlan plan = PlanSqlServerKeys(schema, "T", false, 2);
  QList<SqlServerKeyPlan::Deferred> later;
  const QString pieces[][3] = {
      {"ID", " INT,", " INT IDENTITY(1,1) NOT NULL,"}, {"Name", " NVARCHAR(20),", " NVARCHAR(20),"},
      {"Data", " VARBINARY(MAX),", " VARBINARY(MAX),"}, {"Memo", " NVARCHAR(MAX)", " NVARCHAR(MAX)"},
      {"Old", " TEXT,", " TEXT NOT NULL,"},  // TEXT cannot be altered afterwards
      {"When", " DATETIME2,", " DATETIME2 NOT NULL,"}, {"Free", " NVARCHAR(5),", " NVARCHAR(5),"}};
  // Name, Data and Memo wait in `later`, in column order; TEXT, the identity and the date are NOT
  // NULL at once, and the optional Free is left as it is.
  for (const auto& p : pieces) EXPECT_EQ(plan.declareStaged(p[0], p[1], &later), p[2]) << p[0].toStdString();
  ASSERT_EQ(later.size(), 3);
  // A ']' in the staged table's name is doubled inside its brackets.
  EXPECT_EQ(RequiredColumnStatement("~T]~1", later[0]), "ALTER TABLE [~T]]~1] ALTER COLUMN [Name] NVARCHAR(20) NOT NULL");
  EXPECT_EQ(RequiredColumnStatement("T", later[1]), "ALTER TABLE [T] ALTER COLUMN [Data] VARBINARY(MAX) NOT NULL");
  EXPECT_EQ(RequiredColumnStatement("T", later[2]), "ALTER TABLE [T] ALTER COLUMN [Memo] NVARCHAR(MAX) NOT NULL");
}

TEST(KeyStatements, LiteralDefaultsTravelBothWaysComputedOnesDoNot) {
  // An empty result means no default at all (Null or nothing); nullopt means the default cannot be
  // carried. A leading '=' or '+' is dropped, Yes and off become 1 and 0 whatever their case, and
  // a double-quoted Access text with doubled quotes becomes an N'' literal with its single quotes
  // doubled.
  const std::pair<QString, std::optional<QString>> to_server[] = {
      {"0", "(0)"}, {"=-1.5", "(-1.5)"}, {"+2E3", "(2E3)"}, {"\"it's \"\"x\"\"\"", "(N'it''s \"x\"')"},
      {"'a'", "(N'a')"}, {"Yes", "(1)"}, {"off", "(0)"}, {"Null", ""}, {"", ""},
      {"Now()", std::nullopt}, {"#2001-02-03#", std::nullopt}, {"\"a\" & \"b\"", std::nullopt}, {"1+1", std::nullopt}};
  for (const auto& [access, server] : to_server) EXPECT_EQ(SqlServerDefault(access), server) << access.toStdString();
  // AccessDefault removes the outer parentheses down to the literal, keeps parentheses inside a
  // quoted text, turns (NULL) into no default and refuses anything computed.
  const std::pair<QString, std::optional<QString>> to_access[] = {
      {"((0))", "0"}, {"((-1.5))", "-1.5"}, {"(N'it''s')", "'it''s'"}, {"('(x)')", "'(x)'"}, {"(NULL)", ""},
      {"(getdate())", std::nullopt}, {"((1)+(1))", std::nullopt}, {"(newid())", std::nullopt}};
  for (const auto& [server, access] : to_access) EXPECT_EQ(AccessDefault(server), access) << server.toStdString();

  // Toward SQL Server a default is a constraint named after table and
  // column, made after the rows; a computed one is named in the summary.
  data::TableSchema schema;
  schema.columns = {{"Qty", false, "0", std::nullopt, false}, {"At", false, "Now()", std::nullopt, false},
                    {"Note", false, "Null", std::nullopt, false}};
  const SqlServerKeyPlan plan = PlanSqlServerKeys(schema, "T", false, 0);
  // Only the literal 0 becomes a constraint, named DF_ plus table and column; Null adds neither a
  // statement nor a note.
  EXPECT_EQ(plan.after_copy, QStringList{"ALTER TABLE [T] ADD CONSTRAINT [DF_T_Qty] DEFAULT (0) FOR [Qty]"});
  EXPECT_EQ(plan.notes, QStringList{"T: default Now() of At not carried: SQL Server gets only a number, a text or Yes/No"});
  // With customized types every default is dropped under one note instead of one note per column.
  EXPECT_EQ(PlanSqlServerKeys(schema, "T", true, 0).notes, QStringList{"T: defaults not kept: the column types were customized"});
}

TEST(KeyStatements, ACustomizedTableKeepsTheKeysItsNewTypesCanHoldAndNamesTheOthers) {
  data::TableSchema schema;
  schema.primary_key = {{"ID", false}};
  schema.indexes = {{"ByNote", false, {{"Note", false}}, {}, {}}, {"ByCode", true, {{"Code", false}}, {}, {}}};
  struct Case {
    QList<QPair<QString, QString>> declared;
    QStringList after_copy, notes;
  };
  const QString pk = "ALTER TABLE [T] ADD CONSTRAINT [PK_T] PRIMARY KEY ([ID])";
  const QString by_code = "CREATE UNIQUE INDEX [ByCode] ON [T] ([Code]) WHERE [Code] IS NOT NULL";
  const Case cases[] = {
      // A key column made text keeps its key, made NOT NULL first; the
      // long type of Note cannot be indexed.
      {{{"ID", "NVARCHAR(20) NULL"}, {"Note", "NTEXT"}, {"Code", "INT"}},
       {"ALTER TABLE [T] ALTER COLUMN [ID] NVARCHAR(20) NOT NULL", pk, by_code},
       {"T: index ByNote not kept: the customized type NTEXT of Note cannot be a key"}},
      // An IDENTITY is NOT NULL already.
      {{{"id", "int identity(1,1)"}, {"Note", "nvarchar(50)"}, {"Code", "varchar(max)"}},
       {pk, "CREATE INDEX [ByNote] ON [T] ([Note])"},
       {"T: index ByCode not kept: the customized type varchar(max) of Code cannot be a key"}},
      // A key column with no declaration, or a long one, loses the key.
      {{{"Note", "nvarchar(50)"}, {"Code", "int"}},
       {"CREATE INDEX [ByNote] ON [T] ([Note])", by_code},
       {"T: primary key not kept: the customized type no type of ID cannot be a key"}},
      {{{"ID", "image"}, {"Note", "xml"}, {"Code", "text"}},
       {},
       {"T: primary key not kept: the customized type image of ID cannot be a key",
        "T: index ByNote not kept: the customized type xml of Note cannot be a key",
        "T: index ByCode not kept: the customized type text of Code cannot be a key"}},
  };
  for (const Case& c : cases) {
    // The last argument maps column names to their customized types; each key or index is kept
    // only if all its columns have a type that can be a key. A text key column declared NULL first
    // gets an ALTER COLUMN to NOT NULL, while an identity needs none; a column with no declaration
    // is named as having no type.
    const SqlServerKeyPlan plan = PlanSqlServerKeys(schema, "T", true, 1, c.declared);
    // The first declared type tells the cases apart when one fails.
    EXPECT_EQ(plan.after_copy, c.after_copy) << c.declared.first().second.toStdString();
    EXPECT_EQ(plan.notes, c.notes) << c.declared.first().second.toStdString();
  }
}

TEST(KeyStatements, AFailedUniqueKeyIsTracedToItsColumnsForTheRowsThatShareAKey) {
  data::TableSchema schema;
  schema.primary_key = {{"A", false}, {"B", true}};
  schema.indexes = {{"One", true, {{"C", false}}, {}, {}}, {"Plain", false, {{"D", false}}, {}, {}}};
  // The three after_copy entries are the primary key, then the unique index One, then the plain
  // index D; the ']' in the table name checks that lookup still works on escaped statements.
  const SqlServerKeyPlan plan = PlanSqlServerKeys(schema, "T]", false, 1);
  ASSERT_EQ(plan.after_copy.size(), 3);
  // UniqueKeyColumns traces a statement back to the columns of the unique key it makes; a plain
  // index gives none, so there are no duplicates to look for.
  EXPECT_EQ(UniqueKeyColumns(schema, plan.after_copy[0]), (QStringList{"A", "B"}));
  EXPECT_EQ(UniqueKeyColumns(schema, plan.after_copy[1]), QStringList{"C"});
  EXPECT_EQ(UniqueKeyColumns(schema, plan.after_copy[2]), QStringList{});
  // The query lists at most five key values that repeat, with their counts, to name the duplicate
  // in the report.
  EXPECT_EQ(DuplicateKeysQuery("T]", {"A", "B"}),
            "SELECT TOP 5 [A], [B], COUNT(*) FROM [T]]] GROUP BY [A], [B] HAVING COUNT(*) > 1");
}

TEST(KeyStatements, ForeignKeysNameTheirColumnsInStepAndOnlyActionsThatAreNotTheDefault) {
  data::ForeignKeySchema fk = Relationship("Lines]Orders", "Order", "Orders", "ID");
  fk.columns.push_back("Line");
  fk.referenced_columns.push_back("No");
  // Columns and referenced columns are paired in the order given; with both rules left at their
  // default no ON clause is added, and the ']' in the name is doubled.
  EXPECT_EQ(ForeignKeyStatement("Lines", fk),
            "ALTER TABLE [Lines] ADD CONSTRAINT [Lines]]Orders] FOREIGN KEY ([Order], [Line]) REFERENCES [Orders] ([ID], "
            "[No])");
  fk.on_update = data::ReferenceAction::Cascade;
  fk.on_delete = data::ReferenceAction::SetNull;
  // ON UPDATE comes before ON DELETE when both rules are set.
  EXPECT_TRUE(ForeignKeyStatement("Lines", fk).endsWith(" ON UPDATE CASCADE ON DELETE SET NULL"));
}

}  // namespace
}  // namespace ferrolink::testing
