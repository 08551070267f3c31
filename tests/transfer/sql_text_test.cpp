// Statement builders and the locale-independent value text toward Access.
#include <gtest/gtest.h>

#include <QLocale>

#include "shell/kit/sql_text.h"

namespace ferrolink {
namespace {

using data::Value;

TEST(SqlText, NamesAreBracketedAndEscapedInEveryStatement) {
  EXPECT_EQ(SelectAllStatement("Order Details"), "SELECT * FROM [Order Details]");
  EXPECT_EQ(SelectAllStatement("a]b"), "SELECT * FROM [a]]b]");
  EXPECT_EQ(SqlServerCreateOpening("Customers", "tempid0"), "CREATE TABLE [Customers]( [tempid0] INT NOT NULL,");
  EXPECT_EQ(DropTableStatement("x]"), "DROP TABLE [x]]]");
  EXPECT_EQ(DropViewStatement("Big Orders"), "DROP VIEW [Big Orders]");
  EXPECT_EQ(CreateViewStatement("Big Orders", "SELECT * FROM Orders WHERE Total > 100;"),
            "CREATE VIEW [Big Orders] AS SELECT * FROM Orders WHERE Total > 100;");
  EXPECT_EQ(PerRowTargetQuery("Order Details", "tempid0", 7), "select * from [Order Details] where [tempid0]=7");
  EXPECT_EQ(AccessCreateOpening("Orders"), "CREATE TABLE `Orders`(");
  EXPECT_EQ(CloseColumnList("CREATE TABLE `Orders`([ID] INT,", ");"), "CREATE TABLE `Orders`([ID] INT);");
  EXPECT_EQ(CloseColumnList("CREATE TABLE `E`(", ");"), "CREATE TABLE `E`);");
}

TEST(AccessInsert, WorkedExampleRows) {
  EXPECT_EQ(AccessInsertStatement("Orders", {Value{int64_t{1}}, Value{std::string("Bob's")}}),
            "INSERT INTO [Orders] VALUES('1', 'Bob''s')");
  EXPECT_EQ(AccessInsertStatement("Orders", {Value{int64_t{2}}, Value{data::Null{}}}),
            "INSERT INTO [Orders] VALUES('2', NULL)");
  EXPECT_EQ(AccessInsertStatement("T", {Value{data::Null{}}, Value{true}}), "INSERT INTO [T] VALUES(NULL, 1)");
}

TEST(AccessInsert, OnlyBooleansBecomeOneAndZero) {
  EXPECT_EQ(AccessInsertStatement("T", {Value{std::string("True")}, Value{false}, Value{std::string("'False'")}}),
            "INSERT INTO [T] VALUES('True', 0, '''False''')");
  EXPECT_EQ(AccessInsertStatement("T", {Value{std::string("")}}), "INSERT INTO [T] VALUES(NULL)");
}

TEST(AccessInsert, ValuesDoNotDependOnTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(AccessLiteral(Value{3.14}), "'3.14'");
  QLocale::setDefault(saved);
  EXPECT_EQ(AccessLiteral(Value{1e20}), "'1e+20'");
  EXPECT_EQ(AccessLiteral(Value{-0.1}), "'-0.1'");
  EXPECT_EQ(AccessLiteral(Value{int64_t{-9223372036854775807LL}}), "'-9223372036854775807'");
  EXPECT_EQ(AccessLiteral(Value{data::Decimal{-12345, 10, 4}}), "'-1.2345'");
  EXPECT_EQ(AccessLiteral(Value{data::Decimal{5, 10, 3}}), "'0.005'");
  EXPECT_EQ(AccessLiteral(Value{data::Decimal{1234, 18, 0}}), "'1234'");
  data::DateTime t{2024, 1, 31, 13, 45, 7, 250000000};
  EXPECT_EQ(AccessLiteral(Value{t}), "'2024-01-31 13:45:07.250'");
  EXPECT_EQ(AccessLiteral(Value{data::DateTime{812, 3, 4, 0, 0, 0, 0}}), "'0812-03-04 00:00:00'");
  data::Guid g;
  for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(AccessLiteral(Value{g}), "'{00112233-4455-6677-8899-AABBCCDDEEFF}'");
  EXPECT_EQ(AccessLiteral(Value{data::Bytes{0x0a, 0xff}}), "'0x0AFF'");
}

}  // namespace
}  // namespace ferrolink
