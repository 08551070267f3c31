// Both transfers through the real back ends with the data type
// customization dialog opened and "OK" pressed without edits: the proposed
// types alone must keep every decimal and every character.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "connect/access_connection_string.h"
#include "connect/sqlserver_connection.h"
#include "tests/support/tds_test_server.h"
#include "tests/transfer/end_to_end_fixture.h"
#include "transfer/access_to_sqlserver.h"
#include "shell/kit/sql_text.h"
#include "transfer/sqlserver_to_access.h"

namespace ferrolink::testing {
namespace {

using data::Value;

// "Ελλάδα 中文": Greek and Chinese in one value.
const std::string kGreekChinese = "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 \xe4\xb8\xad\xe6\x96\x87";

class CustomizedEndToEnd : public EndToEndFixture {
 protected:
  void SetUp() override { prepare("customized"); }
  static std::string text(const Value& v) { return ValueText(v).value_or("<null>").toStdString(); }
  // Opens the dialog's OK without touching a row, remembering the proposals.
  void pressOkWithoutEdits() {
    OnNextForm3([this](Form3& f) {
      proposed = TransferFixture::entries(*f.List2);
      f.PushButton2->click();
    });
  }
  void expectSameValues(const Rows& before, const Rows& after) {
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < before.size(); ++r) {
      ASSERT_EQ(after[r].size(), before[r].size());
      for (size_t k = 0; k < before[r].size(); ++k)
        EXPECT_EQ(text(after[r][k]), text(before[r][k])) << "row " << r << " column " << k;
    }
  }
  QStringList proposed;
};


TEST_F(CustomizedEndToEnd, AccessToSqlServerKeepsDecimalsAndCharacters) {
  const std::string memo = kGreekChinese + std::string(300, 'm');
  {
    auto c = openAccess();
    run(*c, {"CREATE TABLE [Nums] ([id] INT, [d] DOUBLE, [r] REAL, [c] CURRENCY, [n] DECIMAL(18,4), "
             "[t] TEXT(50), [m] MEMO, [b] BINARY(16))",
             "INSERT INTO [Nums] VALUES (1, 3.14, 1.5, 12.3456, 123456.7891, '" + kGreekChinese + "', '" + memo +
                 "', NULL)",
             "INSERT INTO [Nums] VALUES (2, -0.001, NULL, NULL, -0.5, 'abc', NULL, NULL)"});
  }
  Rows before;
  {
    auto c = openAccess();
    before = readAll(*c, "SELECT * FROM [Nums]");  // rows in the order they were added
  }
  addSelected(list1, "Nums");
  check15.setChecked(true);
  pressOkWithoutEdits();
  SendTablesToSqlServer(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  // Access decimals are read as adNumeric; binary bytes are checked in the
  // other direction (the engine's SQL has no binary literal).
  EXPECT_EQ(proposed.join(' ').toStdString(),
            "INT FLOAT REAL MONEY NUMERIC(18,4) NVARCHAR(50) NVARCHAR(MAX) VARBINARY(16)");
  auto c = openServer(database);
  const Rows after = readAll(*c, "SELECT * FROM [Nums] ORDER BY [id]");
  expectSameValues(before, after);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(text(after[0][1]), "3.14");
  EXPECT_EQ(text(after[0][5]), kGreekChinese);
  EXPECT_EQ(text(after[0][6]), memo);
}

TEST_F(CustomizedEndToEnd, SqlServerToAccessKeepsDecimalsAndCharacters) {
  const std::string long_text = kGreekChinese + std::string(300, 'm');
  {
    auto c = openServer(database);
    run(*c, {"CREATE TABLE [Nums] (id int, d float, r real, c money, n decimal(18,4), t nvarchar(50), "
             "m nvarchar(max), b varbinary(16))",
             "INSERT INTO [Nums] VALUES (1, 3.14, 1.5, 12.3456, 123456.7891, N'" + kGreekChinese + "', N'" +
                 long_text + "', 0x00FF10)",
             "INSERT INTO [Nums] VALUES (2, -0.001, NULL, NULL, -0.5, N'abc', NULL, NULL)"});
  }
  Rows before;
  {
    auto c = openServer(database);
    before = readAll(*c, "SELECT * FROM [Nums] ORDER BY id");
  }
  addSelected(list2, "Nums");
  check16.setChecked(true);
  pressOkWithoutEdits();
  SendTablesToAccess(parts());
  ASSERT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  // The server reports a decimal(18,4) column as adNumeric.
  // Text is sized from its declared width (50), not from the first row (9).
  EXPECT_EQ(proposed.join(' ').toStdString(), "INT DOUBLE REAL CURRENCY NUMERIC(18,4) VARCHAR(50) MEMO BINARY(16)");
  Rows after;
  {
    auto c = openAccess();
    after = readAll(*c, "SELECT * FROM [Nums]");
  }
  expectSameValues(before, after);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(text(after[0][1]), "3.14");
  EXPECT_EQ(text(after[0][5]), kGreekChinese);
  EXPECT_EQ(text(after[0][6]), long_text);
  EXPECT_EQ(after[0][7], (Value{data::Bytes{0x00, 0xFF, 0x10}}));
  // The independent reader sees the same decimals and characters.
  const QString exported = mdbExport("Nums");
  EXPECT_TRUE(exported.contains("3.14")) << exported.toStdString();
  EXPECT_TRUE(exported.contains(QString::fromStdString(kGreekChinese))) << exported.toStdString();
  EXPECT_TRUE(exported.contains("123456.7891")) << exported.toStdString();
}

}  // namespace
}  // namespace ferrolink::testing
