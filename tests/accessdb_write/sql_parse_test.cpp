// Parsing the statements the program sends to an Access file, and Access's
// own syntax messages for the ones it rejects.
#include <gtest/gtest.h>

#include "accessdb/error.h"
#include "accessdb/sql/parser.h"

namespace accessdb::sql {
namespace {

std::string ErrorOf(const std::string& text) {
  try {
    Parse(text);
  } catch (const AccessError& e) {
    return e.what();
  }
  return "";
}

TEST(SqlParse, CreateTableAsTheTransferWritesIt) {
  auto s = Parse("CREATE TABLE `Orders`([ID] INT,[Note] TEXT,[Long] Memo,[Price] CURRENCY);");
  auto& c = std::get<CreateTable>(s);
  EXPECT_EQ(c.table, "Orders");
  ASSERT_EQ(c.columns.size(), 4u);
  EXPECT_EQ(c.columns[0].name, "ID");
  EXPECT_EQ(c.columns[0].type_word, "INT");
  EXPECT_EQ(c.columns[2].type_word, "MEMO");
}

TEST(SqlParse, CreateTableTypeArgumentsBlanksAndConstraints) {
  auto s = Parse("CREATE TABLE [My Table] ([a b] VarChar (50) NOT NULL, [c] DECIMAL(10, 2), "
                 "[d] BINARY VARYING(16) WITH COMPRESSION, [e] COUNTER PRIMARY KEY)");
  auto& c = std::get<CreateTable>(s);
  EXPECT_EQ(c.table, "My Table");
  EXPECT_EQ(c.columns[0].type_word, "VARCHAR");
  EXPECT_EQ(c.columns[0].arguments, std::vector<int64_t>{50});
  EXPECT_TRUE(c.columns[0].not_null);
  EXPECT_EQ(c.columns[1].arguments, (std::vector<int64_t>{10, 2}));
  EXPECT_EQ(c.columns[2].type_word, "BINARY VARYING");
  EXPECT_TRUE(c.columns[2].compressed);
  EXPECT_TRUE(c.columns[3].primary_key);
}

TEST(SqlParse, CreateTableSyntaxErrors) {
  EXPECT_EQ(ErrorOf("CREATE TABLE t ([a])"), "Syntax error in field definition.");
  EXPECT_EQ(ErrorOf("CREATE TABLE t ([a] INT"), "Syntax error in CREATE TABLE statement.");
  EXPECT_EQ(ErrorOf("CREATE TABLE t ([a] VARCHAR(x))"), "Syntax error in field definition.");
  EXPECT_EQ(ErrorOf("CREATE TABLE t [a] INT"), "Syntax error in CREATE TABLE statement.");
  EXPECT_EQ(ErrorOf("CREATE TABLE t ([a] INT, )"), "Syntax error in field definition.");
  EXPECT_EQ(ErrorOf("CREATE TABLE t ([a] INT); x"), "Characters found after end of SQL statement.");
}

TEST(SqlParse, KeysIndexesAndRelationships) {
  auto t = std::get<CreateTable>(Parse(
      "CREATE TABLE [T] ([a] LONG CONSTRAINT [PK] PRIMARY KEY, [b] TEXT(5) UNIQUE, [c] LONG, "
      "CONSTRAINT [U] UNIQUE ([b] DESC, [c]), CONSTRAINT [F] FOREIGN KEY ([c]) REFERENCES [U] ON DELETE CASCADE)"));
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[0].constraint_name, "PK");
  EXPECT_TRUE(t.columns[1].unique);
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_FALSE(t.keys[0].columns[0].ascending);
  ASSERT_EQ(t.foreign_keys.size(), 1u);
  EXPECT_TRUE(t.foreign_keys[0].referenced_columns.empty());
  EXPECT_TRUE(t.foreign_keys[0].cascade_deletes);
  EXPECT_FALSE(t.foreign_keys[0].cascade_updates);

  auto r = std::get<CreateTable>(Parse("CREATE TABLE [O] ([id] LONG CONSTRAINT [PK] PRIMARY KEY, "
                                       "[c] LONG CONSTRAINT [CO] REFERENCES [C] ([id]) ON UPDATE CASCADE, "
                                       "[d] LONG REFERENCES [D])"));
  EXPECT_EQ(r.columns[0].constraint_name, "PK");
  ASSERT_EQ(r.columns[1].references.size(), 1u);
  EXPECT_EQ(r.columns[1].references[0].name, "CO");
  EXPECT_EQ(r.columns[1].references[0].columns, std::vector<std::string>{"c"});
  EXPECT_TRUE(r.columns[1].references[0].cascade_updates);
  ASSERT_EQ(r.columns[2].references.size(), 1u);
  EXPECT_TRUE(r.columns[2].references[0].name.empty());

  auto i = std::get<CreateIndex>(Parse("CREATE UNIQUE INDEX [ix] ON [T] ([a] ASC, [b] DESC) WITH PRIMARY;"));
  EXPECT_TRUE(i.unique && i.primary);
  EXPECT_EQ(i.columns.size(), 2u);
  auto n = std::get<CreateIndex>(Parse("create index ix on t (a) with disallow null ignore null"));
  EXPECT_TRUE(n.disallow_null && n.ignore_null && !n.unique);
  auto d = std::get<DropIndex>(Parse("DROP INDEX [ix] ON [T]"));
  EXPECT_EQ(d.table, "T");
  auto fk = std::get<AlterTableConstraint>(
      Parse("ALTER TABLE [O] ADD CONSTRAINT [CO] FOREIGN KEY ([c], [d]) REFERENCES [C] ([a], [b]) "
            "ON UPDATE CASCADE ON DELETE NO ACTION"));
  ASSERT_TRUE(fk.foreign_key.has_value());
  EXPECT_EQ(fk.foreign_key->referenced_columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(fk.foreign_key->cascade_updates);
  EXPECT_FALSE(fk.foreign_key->cascade_deletes);
  EXPECT_TRUE(std::get<AlterTableConstraint>(Parse("ALTER TABLE t ADD PRIMARY KEY (a)")).key->primary_key);
  EXPECT_EQ(std::get<AlterTableConstraint>(Parse("ALTER TABLE t DROP CONSTRAINT [CO]")).drop, "CO");

  EXPECT_EQ(ErrorOf("CREATE INDEX ix ON t"), "Syntax error in CREATE INDEX statement.");
  EXPECT_EQ(ErrorOf("CREATE INDEX ix ON t (a) WITH NOTHING"), "Syntax error in CREATE INDEX statement.");
  EXPECT_EQ(ErrorOf("DROP INDEX ix"), "Syntax error in DROP TABLE or DROP INDEX.");
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD COLUMN x LONG"), "Syntax error in ALTER TABLE statement.");
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD CONSTRAINT c FOREIGN KEY (a) REFERENCES"),
            "Syntax error in CONSTRAINT clause.");
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD CONSTRAINT c FOREIGN KEY (a) REFERENCES u ON DELETE SET NULL"),
            "Syntax error in CONSTRAINT clause.");
}

TEST(SqlParse, InsertValuesAsTheTransferWritesThem) {
  auto s = Parse("INSERT INTO [Orders] VALUES('1', 'Bob''s', NULL, 1, -2.5, #2024-01-02#)");
  auto& i = std::get<Insert>(s);
  EXPECT_EQ(i.table, "Orders");
  ASSERT_EQ(i.values.size(), 6u);
  EXPECT_EQ(i.values[0].kind, Literal::Kind::Text);
  EXPECT_EQ(i.values[1].text, "Bob's");
  EXPECT_EQ(i.values[2].kind, Literal::Kind::Null);
  EXPECT_EQ(i.values[3].kind, Literal::Kind::Number);
  EXPECT_EQ(i.values[4].text, "-2.5");
  EXPECT_EQ(i.values[5].kind, Literal::Kind::Date);
  EXPECT_EQ(ErrorOf("INSERT INTO [t] VALUES('a' 'b')"), "Syntax error in INSERT INTO statement.");
  EXPECT_EQ(ErrorOf("INSERT INTO [t] VALUES('a)"), "Invalid SQL statement; expected 'DELETE', 'INSERT', "
                                                  "'PROCEDURE', 'SELECT', or 'UPDATE'.");
  auto cols = std::get<Insert>(Parse("INSERT INTO t ([x], y) VALUES (1, 'a');"));
  EXPECT_EQ(cols.columns, (std::vector<std::string>{"x", "y"}));
}

TEST(SqlParse, DropSelectIntoAndSelect) {
  EXPECT_EQ(std::get<DropTable>(Parse("DROP TABLE `Old Name`;")).name, "Old Name");
  auto copy = std::get<SelectInto>(Parse("SELECT a1.* INTO `new` FROM `old` AS a1;"));
  EXPECT_EQ(copy.target, "new");
  EXPECT_EQ(copy.source, "old");
  auto top = std::get<SelectAll>(Parse("SELECT top 1 * FROM [x y]"));
  EXPECT_EQ(top.source, "x y");
  EXPECT_EQ(top.top, 1);
  EXPECT_FALSE(std::get<SelectAll>(Parse("select * from x")).top.has_value());
  EXPECT_EQ(ErrorOf("DROP TABLE"), "Syntax error in DROP TABLE or DROP INDEX.");
  EXPECT_EQ(ErrorOf("UPDATE t SET a=1"), "Invalid SQL statement; expected 'DELETE', 'INSERT', "
                                         "'PROCEDURE', 'SELECT', or 'UPDATE'.");
}

}  // namespace
}  // namespace accessdb::sql
