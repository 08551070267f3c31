// The customization dialog driven by scripted clicks over fake back ends.
#include <gtest/gtest.h>

#include "tests/transfer/transfer_fixture.h"

namespace ferrolink::testing {
namespace {

using data::Value;
namespace ado = data::ado;
using Rows = std::vector<std::vector<Value>>;

class Form3Test : public ::testing::Test {
 protected:
  Form3Test() : form(env, logins) {}
  QStringList rows(const QListWidget* list) const { return TransferFixture::entries(*list); }
  void open(const QString& type, const QString& table, const QString& opening) {
    form.mType = type;
    form.mTableName = table;
    form.mSQL = opening;
    form.Form_Load();
  }

  TestEnv env{Backends::Fake};
  FixedLoginFields logins{SqlServerLogin{"srv", "1433", "sa", "pw", "db", true}, AccessSource{"/x/a.accdb", "pw"}};
  Form3 form;
};

TEST_F(Form3Test, ShowsTheAccessFieldsWithSqlServerProposals) {
  env.access.addTable("T",
                      {MakeField("Name", ado::kVarWChar, 50), MakeField("N", ado::kInteger),
                       MakeField("Price", ado::kCurrency), MakeField("Memo", ado::kLongVarWChar)},
                      Rows{{Value{std::string("abc")}, Value{int64_t{1}}, Value{}, Value{}},
                           {Value{std::string("abcdef")}, Value{int64_t{2}}, Value{}, Value{}}});
  open("MSSQL", "T", "CREATE TABLE [T]( [tempid0] INT NOT NULL,");
  EXPECT_EQ(form.windowTitle(), "Data Type Customization Before Transfer");
  EXPECT_EQ(rows(form.List1), QStringList({"Name", "N", "Price", "Memo"}));
  // Sized from the declared width, not from the short first row ("abc").
  EXPECT_EQ(rows(form.List2), QStringList({"NVARCHAR(50)", "INT", "MONEY", "NVARCHAR(MAX)"}));
  EXPECT_TRUE(env.access.logged("OPEN SELECT top 1 * FROM [T]"));
  EXPECT_EQ(env.access.connectionStrings(),
            std::vector<std::string>{"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/x/a.accdb;"
                                     "JET OLEDB:Database Password=pw"});
  EXPECT_EQ(env.access.open_connections, 0);
  EXPECT_TRUE(form.Text1->text().isEmpty());
  EXPECT_EQ(form.List1->selectedItems().size(), 0);
}

TEST_F(Form3Test, ShowsTheSqlServerFieldsWithAccessProposals) {
  env.sql_server.addTable("Order's", {MakeField("Note", ado::kVarWChar, 400), MakeField("Price", ado::kCurrency)},
                          Rows{{Value{std::string(300, 'n')}, Value{}}});
  open("ACCESS", "Order's", "CREATE TABLE `Order's`(");
  EXPECT_EQ(rows(form.List2), QStringList({"MEMO", "CURRENCY"}));
  // Proposals retyped by the user are accepted again toward Access.
  form.List2->setCurrentRow(1);
  form.List2_Click();
  form.PushButton1->click();
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_EQ(rows(form.List2), QStringList({"MEMO", "CURRENCY"}));
  EXPECT_TRUE(env.sql_server.logged("OPEN SELECT top 1 * FROM [Order's]"));
  EXPECT_EQ(env.sql_server.connectionStrings(),
            std::vector<std::string>{"Driver={SQL Server};Server=srv;Database=db;Uid=sa;Pwd=pw;"});
}

TEST_F(Form3Test, AnyOtherTypeLeavesBothListsEmpty) {
  env.access.addTable("T", {MakeField("a", ado::kInteger)});
  open("mssql", "T", "x");
  EXPECT_EQ(form.List1->count(), 0);
  EXPECT_EQ(form.List2->count(), 0);
  EXPECT_TRUE(env.access.connectionStrings().empty());
}

TEST_F(Form3Test, AClickInEitherListSelectsTheFieldAndItsType) {
  env.access.addTable("T", {MakeField("a", ado::kInteger), MakeField("b", ado::kDate)});
  open("MSSQL", "T", "x");
  form.List1->setCurrentRow(1);
  form.List1_Click();
  EXPECT_EQ(form.List2->currentRow(), 1);
  EXPECT_EQ(form.Text1->text(), "DATETIME2");
  form.List2->setCurrentRow(0);
  form.List2_Click();
  EXPECT_EQ(form.List1->currentRow(), 0);
  EXPECT_EQ(form.Text1->text(), "INT");
}

TEST_F(Form3Test, ApplyReplacesTheSelectedTypeOrRejectsAnUnknownOne) {
  env.access.addTable("T", {MakeField("a", ado::kInteger), MakeField("b", ado::kDate)});
  open("MSSQL", "T", "x");
  form.List2->setCurrentRow(1);
  form.List2_Click();
  form.Text1->setText("MEMO");
  form.PushButton1->click();
  EXPECT_EQ(env.script().messages(), QStringList{"Invalid datatype."});
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::Warning);
  EXPECT_EQ(rows(form.List2), QStringList({"INT", "DATETIME2"}));
  EXPECT_FALSE(form.changed());
  form.Text1->setText("smalldatetime");
  form.PushButton1->click();
  EXPECT_EQ(rows(form.List2), QStringList({"INT", "smalldatetime"}));
  EXPECT_EQ(rows(form.List1), QStringList({"a", "b"}));
  EXPECT_EQ(form.Text1->text(), "smalldatetime");
  EXPECT_TRUE(form.changed());
}

TEST_F(Form3Test, ApplyWithNoRowSelectedChangesNothing) {
  env.access.addTable("T", {MakeField("a", ado::kInteger)});
  open("MSSQL", "T", "x");
  form.Text1->setText("bigint");
  form.PushButton1->click();
  EXPECT_EQ(rows(form.List2), QStringList{"INT"});
  EXPECT_FALSE(form.changed());
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(Form3Test, OkCompletesTheStatementAndNamesNumericFields) {
  env.access.addTable("Orders",
                      {MakeField("OrderID", ado::kInteger), MakeField("2013", ado::kDate),
                       MakeField("2014", ado::kDate), MakeField("a]b", ado::kBoolean)});
  open("MSSQL", "Orders", "CREATE TABLE [Orders]( [tempid0] INT NOT NULL,");
  CustomizationCancelled = true;
  form.PushButton2->click();
  EXPECT_EQ(form.mSQL,
            "CREATE TABLE [Orders]( [tempid0] INT NOT NULL,[OrderID] INT,[newfieldname0] DATETIME2,"
            "[tempid1] DATETIME2,[a]]b] BIT NOT NULL)");
  EXPECT_EQ(form.mOldFieldNames, QStringList({"2013", "2014"}));
  EXPECT_EQ(form.mNewFieldNames, QStringList({"newfieldname0", "tempid1"}));
  EXPECT_FALSE(CustomizationCancelled);
  EXPECT_TRUE(env.script().shown.empty());
}

// A type typed into the box but not applied used to vanish on OK.
TEST_F(Form3Test, OkAppliesATypedTypeOrKeepsTheDialogOpenWhenItIsNoType) {
  env.access.addTable("T", {MakeField("a", ado::kInteger), MakeField("b", ado::kInteger)});
  open("MSSQL", "T", "CREATE TABLE [T]( [tempid0] INT NOT NULL,");
  CustomizationCancelled = true;
  form.List2->setCurrentRow(1);
  form.List2_Click();
  form.Text1->setText("x");
  form.PushButton2->click();
  EXPECT_EQ(env.script().messages(), QStringList{"Invalid datatype."});
  EXPECT_TRUE(CustomizationCancelled);  // still open, nothing lost
  EXPECT_EQ(form.mSQL, "CREATE TABLE [T]( [tempid0] INT NOT NULL,");
  form.Text1->setText("datetime2(3)");
  form.PushButton2->click();
  EXPECT_EQ(form.mSQL, "CREATE TABLE [T]( [tempid0] INT NOT NULL,[a] INT,[b] datetime2(3))");
  EXPECT_FALSE(CustomizationCancelled);
}

TEST_F(Form3Test, OkWithATypedTypeButNoFieldSelectedAsks) {
  env.access.addTable("T", {MakeField("a", ado::kInteger)});
  open("MSSQL", "T", "CREATE TABLE [T]( [tempid0] INT NOT NULL,");
  CustomizationCancelled = true;
  form.Text1->setText("bigint");
  env.script().answerNo();
  form.PushButton2->click();
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_TRUE(env.script().shown[0].text.contains("has not been applied")) << env.script().shown[0].text.toStdString();
  EXPECT_TRUE(CustomizationCancelled);
  env.script().answerYes();
  form.PushButton2->click();
  EXPECT_EQ(form.mSQL, "CREATE TABLE [T]( [tempid0] INT NOT NULL,[a] INT)");
  EXPECT_FALSE(CustomizationCancelled);
}

TEST_F(Form3Test, GeneratedNamesAvoidTheFieldsAndTheRowNumberColumn) {
  env.access.addTable("T", {MakeField("tempid0", ado::kInteger), MakeField("newfieldname0", ado::kInteger),
                            MakeField("7", ado::kInteger)});
  open("MSSQL", "T", "CREATE TABLE [T]( [tempid1] INT NOT NULL,");
  form.PushButton2->click();
  EXPECT_EQ(form.mNewFieldNames, QStringList{"tempid2"});
  EXPECT_TRUE(form.mSQL.endsWith(",[tempid2] INT)"));
}

TEST_F(Form3Test, OkWithNoFieldsOnlyClosesTheOpening) {
  env.sql_server.addTable("E", {});
  open("ACCESS", "E", "CREATE TABLE `E`(");
  form.PushButton2->click();
  EXPECT_EQ(form.mSQL, "CREATE TABLE `E`)");
  EXPECT_TRUE(form.mOldFieldNames.isEmpty());
}

TEST_F(Form3Test, HelpShowsTheListOfTheTargetAndChangesNothing) {
  env.sql_server.addTable("T", {MakeField("a", ado::kInteger)});
  open("ACCESS", "T", "x");
  form.PushButton3->click();
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].startsWith("The following are the Data Types of MS Access: \r\nText"));
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_FALSE(form.changed());
  EXPECT_EQ(rows(form.List2), QStringList{"INT"});
}

TEST_F(Form3Test, CancelAfterApplyAsksAndNoKeepsTheEdits) {
  env.access.addTable("T", {MakeField("a", ado::kInteger)});
  form.mType = "MSSQL";
  form.mTableName = "T";
  form.mSQL = "CREATE TABLE [T]( [tempid0] INT NOT NULL,";
  CustomizationCancelled = true;
  bool stayed_open = false;
  QString kept;
  OnNextForm3([&](Form3& f) {
    f.List1->setCurrentRow(0);
    f.List1_Click();
    f.Text1->setText("bigint");
    f.PushButton1->click();
    env.script().answerNo();
    f.PushButton4->click();
    stayed_open = f.isVisible();
    kept = f.List2->item(0)->text();
    env.script().answerYes();
    f.PushButton4->click();
  });
  form.showModal();
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(kept, "bigint");
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_EQ(env.script().shown[0].text, "Data type has been change.\r\nDo you still want to exit without changes?");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::Question);
  EXPECT_TRUE(CustomizationCancelled);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(Form3Test, CloseBoxWithoutEditsClosesWithoutAQuestion) {
  env.access.addTable("T", {MakeField("a", ado::kInteger)});
  form.mType = "MSSQL";
  form.mTableName = "T";
  CustomizationCancelled = true;
  OnNextForm3([](Form3& f) { f.close(); });
  form.showModal();
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_TRUE(CustomizationCancelled);
}

TEST_F(Form3Test, AFailedLoadNeverShowsTheDialog) {
  form.mType = "MSSQL";
  form.mTableName = "Missing";
  EXPECT_THROW(form.showModal(), data::DataError);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace ferrolink::testing
