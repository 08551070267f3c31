// Row-number column, stand-in names, numeric-name test, post-copy statements.
#include <gtest/gtest.h>

#include "transfer/temp_names.h"

namespace ferrolink {
namespace {

TEST(KeyColumnName, FirstCandidateThatClashesWithNoName) {
  EXPECT_EQ(KeyColumnName({"ID", "Name"}), "tempid0");
  EXPECT_EQ(KeyColumnName({"tempid1", "tempid0", "x"}), "tempid2");
  EXPECT_EQ(KeyColumnName({"a", "tempid0"}), "tempid1");
  // Both databases compare column names without regard to letter case.
  EXPECT_EQ(KeyColumnName({"TEMPID0"}), "tempid1");
  EXPECT_EQ(KeyColumnName({"TempId0", "TEMPID1"}), "tempid2");
  EXPECT_EQ(KeyColumnName({}), "tempid0");
}

TEST(NewFieldName, AvoidsExistingNamesAndNamesAlreadyHandedOut) {
  EXPECT_EQ(NewFieldName({"newfieldname0", "5"}), "tempid1");
  EXPECT_EQ(NewFieldName({"2013"}), "newfieldname0");
  EXPECT_EQ(NewFieldName({"NewFieldName0", "5"}, {"TEMPID1"}), "tempid2");
  // Two numeric columns of one table get two different names.
  QStringList handed{"tempid0"};
  const QString first = NewFieldName({"2013", "2014"}, handed);
  handed << first;
  const QString second = NewFieldName({"2013", "2014"}, handed);
  EXPECT_EQ(first, "newfieldname0");
  EXPECT_EQ(second, "tempid1");
  // A stand-in never equals the row-number column (tempid1 here).
  const QStringList fields{"tempid0", "newfieldname0", "7"};
  const QString key = KeyColumnName(fields);
  EXPECT_EQ(key, "tempid1");
  EXPECT_EQ(NewFieldName(fields, {key}), "tempid2");
}

TEST(NewFieldName, OverflowsAfterTheCounterRange) {
  QStringList names{"newfieldname0"};
  for (int i = 1; i <= 32767; ++i) names << QStringLiteral("tempid%1").arg(i);
  EXPECT_THROW(NewFieldName(names), std::overflow_error);
  names.removeLast();
  EXPECT_EQ(NewFieldName(names), "tempid32767");
}

TEST(IsNumericName, NumbersCountNamesDoNot) {
  for (const char* n : {"2013", "12.5", "-7", "+3", " 42 ", "1e3", "1.5E-2", ".5", "5."})
    EXPECT_TRUE(IsNumericName(n)) << n;
  for (const char* n : {"Name", "ID", "Col1", "", " ", "1 2", "12a", "0x1F", "1,5", "e3", "-", "."})
    EXPECT_FALSE(IsNumericName(n)) << n;
  EXPECT_FALSE(IsNumericName(QString::fromUtf8("\u0661\u0662")));  // Arabic-Indic digits
}

TEST(PostCopyStatements, DropTheRowNumberColumnThenRenameInOrder) {
  EXPECT_EQ(PostCopyStatements("Customers", "tempid0", {"2013"}, {"newfieldname0"}),
            QStringList({"ALTER TABLE [Customers] DROP COLUMN [tempid0]",
                         "sp_rename N'[Customers].[newfieldname0]', N'2013', 'COLUMN'"}));
  EXPECT_EQ(PostCopyStatements("T", "tempid0", {}, {}), QStringList({"ALTER TABLE [T] DROP COLUMN [tempid0]"}));
  EXPECT_EQ(PostCopyStatements("Order Details", "tempid1", {"1", "2"}, {"newfieldname0", "tempid2"}).size(), 3);
}

TEST(PostCopyStatements, QuoteAndEscapeOddNames) {
  const QStringList s = PostCopyStatements("Bob's ]table", "tempid0", {"2013"}, {"newfieldname0"});
  EXPECT_EQ(s[0], "ALTER TABLE [Bob's ]]table] DROP COLUMN [tempid0]");
  EXPECT_EQ(s[1], "sp_rename N'[Bob''s ]]table].[newfieldname0]', N'2013', 'COLUMN'");
}

TEST(AccessStagingName, OwnPrefixWithinSixtyFourCharactersAndWholeCharacters) {
  EXPECT_EQ(AccessStagingName("Orders"), "~ferrolink Orders");
  const QString long_name(64, QLatin1Char('x'));
  EXPECT_EQ(AccessStagingName(long_name).size(), 64);
  EXPECT_TRUE(AccessStagingName(long_name).startsWith("~ferrolink xxx"));
  // A character outside the BMP is never cut in half at the limit.
  const QString wide = QString(52, QLatin1Char('a')) + QString::fromUtf8("😀") + "b";
  const QString staged = AccessStagingName(wide);
  EXPECT_LE(staged.size(), 64);
  EXPECT_FALSE(staged.back().isHighSurrogate());
  for (const QString& name : {QString("Orders"), long_name, wide})
    EXPECT_TRUE(IsAccessStagingName(AccessStagingName(name))) << name.toStdString();
  EXPECT_TRUE(IsAccessStagingName("~FERROLINK orders"));
  EXPECT_FALSE(IsAccessStagingName("Orders"));
  EXPECT_FALSE(IsAccessStagingName("~ferrolinkOrders"));
}

}  // namespace
}  // namespace ferrolink
