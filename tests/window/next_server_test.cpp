// "Next >" and the start-up's hand-over against the TDS test server and a
// copy of a file made by Microsoft Access: both lists filled with their
// kinds, the transfer window shown, the connection window hidden.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/form1.h"
#include "shell/kit/object_kinds.h"
#include "shell/kit/program_end.h"
#include "tests/support/server_suite.h"
#include "tests/window/window_test_support.h"
#include "transfer/form2.h"

namespace ferrolink {
namespace {

class NextServerTest : public testing::ServerSuite {
 protected:
  static void SetUpTestSuite() {
    ServerSuite::SetUpTestSuite();
    runServer("master", {"CREATE TABLE Customers (id INT, name NVARCHAR(50))", "CREATE TABLE Orders (id INT)",
                         "CREATE VIEW BigOrders AS SELECT id FROM Orders"});
  }
  NextServerTest() {
    access_file = dir.path() + "/query test.mdb";
    testing::CopySharedFile("V2000/queryTestV2000.mdb", access_file);
  }
  void TearDown() override { ResetProgramEnd(); }
  void saveLogin() {
    const SqlServerLogin login = serverLogin("master");
    auto& s = env.store();
    s.put("Server", login.server);
    s.put("Port", login.port);
    s.put("User", login.user);
    s.put("Password", login.password);
    s.put("Database", login.database);
    s.put("AccessMDBFile", access_file);
  }

  QTemporaryDir dir;
  QString access_file;
  testing::TestEnv env;
};

void ExpectFilled(Form2& f2) {
  const QStringList access = testing::Items(f2.List1);
  EXPECT_TRUE(access.contains("Table1")) << access.join(",").toStdString();
  const int table = access.indexOf("Table1");
  if (table >= 0) {
    EXPECT_EQ(EntryKind(f2.List1, table), kKindTable);
  }
  bool any_view = false;
  for (int i = 0; i < f2.List1->count(); ++i) any_view |= EntryKind(f2.List1, i) == kKindView;
  EXPECT_TRUE(any_view) << "the file's stored queries are listed as VIEW";
  const QStringList sql = testing::Items(f2.List2);
  ASSERT_TRUE(sql.contains("Customers")) << sql.join(",").toStdString();
  ASSERT_TRUE(sql.contains("BigOrders"));
  EXPECT_EQ(EntryKind(f2.List2, sql.indexOf("Customers")), kKindTable);
  EXPECT_EQ(EntryKind(f2.List2, sql.indexOf("BigOrders")), kKindView);
}

TEST_F(NextServerTest, ReturningUserLandsInTheTransferWindow) {
  saveLogin();
  Form1 form(env);
  form.Form_Load();
  ASSERT_NE(form.existingForm2(), nullptr);
  Form2& f2 = *form.existingForm2();
  EXPECT_TRUE(f2.isVisible());
  EXPECT_FALSE(form.isVisible());
  ExpectFilled(f2);
  EXPECT_TRUE(env.script().shown.empty()) << env.script().shown[0].text.toStdString();
  f2.hide();
}

TEST_F(NextServerTest, NextFillsBothListsHidesTheConnectionWindowAndTestConnectionAnswers) {
  Form1 form(env);
  form.show();
  form.Text1->setText(QString::fromStdString(server().host()));
  form.Text9->setText(QString::number(server().port()));
  form.Text2->setText(QString::fromStdString(server().user()));
  form.Text3->setText(QString::fromStdString(server().password()));
  form.Text4->setText("master");
  form.PushButton3->click();
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_EQ(env.script().messages()[0], "Connection successful.");
  form.PushButton2->click();  // no Access file yet: silent
  EXPECT_EQ(form.existingForm2(), nullptr);
  form.Text5->setText(access_file);
  form.PushButton2->click();
  ASSERT_NE(form.existingForm2(), nullptr);
  Form2& f2 = *form.existingForm2();
  EXPECT_TRUE(f2.isVisible());
  EXPECT_FALSE(form.isVisible());
  ExpectFilled(f2);
  const int rows = f2.List2->count();
  f2.PushButton2->click();  // "< Back", then "Next >" again refills
  form.PushButton2->click();
  EXPECT_EQ(f2.List2->count(), rows);
  EXPECT_EQ(env.script().messages().size(), 1);
  f2.hide();
}

TEST_F(NextServerTest, WrongPasswordIsSilent) {
  saveLogin();
  env.store().put("Password", "wrong");
  Form1 form(env);
  form.Form_Load();
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_TRUE(env.script().shown.empty());
}

}  // namespace
}  // namespace ferrolink
