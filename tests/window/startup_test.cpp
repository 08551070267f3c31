// The start-up sequence (Form1's load) and "Next >": first start, returning
// users whose login or Access file no longer works, the automatic hand-over,
// the splash's failures, and each press of "Next >" refilling the lists.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/kit/object_kinds.h"
#include "shell/app_icon.h"
#include "shell/kit/error_report.h"
#include "shell/form1.h"
#include "shell/kit/pointer_convention.h"
#include "shell/kit/program_end.h"
#include "tests/support/fake_connection.h"
#include "tests/window/window_test_support.h"
#include "transfer/form2.h"

namespace ferrolink {
namespace {


bool IsAccessOpen(const testing::FakeOpen& open) {
  return QString::fromStdString(open.connection_string).contains("OLEDB", Qt::CaseInsensitive);
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    env.base.program_folder = dir.path();
    access_file = dir.path() + "/data.mdb";
    QFile f(access_file);
    f.open(QIODevice::WriteOnly);
    f.write("x");
  }
  void TearDown() override { ResetProgramEnd(); }
  int sqlServerOpens() const {
    int n = 0;
    for (const auto& o : env.db.opens) n += IsAccessOpen(o) ? 0 : 1;
    return n;
  }
  testing::MemorySettings& store() { return env.base.store(); }

  QTemporaryDir dir;
  QString access_file;
  testing::FakeDataEnv env;
};

TEST_F(StartupTest, FirstStartWithAnEmptyStore) {
  Form1 form(env);
  form.Form_Load();
  EXPECT_EQ(form.Text1->text(), "");
  EXPECT_EQ(form.Text9->text(), "1433");
  EXPECT_FALSE(form.Check6->isChecked());
  EXPECT_EQ(sqlServerOpens(), 0);  // no login check without a server
  EXPECT_EQ(form.existingForm2(), nullptr);
  ASSERT_FALSE(env.db.opens.empty());  // the engine check ran last
  EXPECT_TRUE(IsAccessOpen(env.db.opens.back()));
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_EQ(form.windowTitle(), "Ferrolink");
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.windowIcon().cacheKey(), ApplicationIcon().cacheKey());
}

TEST_F(StartupTest, SavedLoginButTheAccessFileWasMoved) {
  store().put("Server", "db.example");
  store().put("AccessMDBFile", dir.path() + "/moved-away.mdb");
  Form1 form(env);
  form.Form_Load();
  EXPECT_EQ(sqlServerOpens(), 1);
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_EQ(form.Text5->text(), dir.path() + "/moved-away.mdb");
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(StartupTest, SavedLoginThatNoLongerWorksIsSilent) {
  store().put("Server", "db.example");
  store().put("AccessMDBFile", access_file);
  env.db.open_error = data::DataError("Login failed for user 'sa'.");
  Form1 form(env);
  form.Form_Load();
  EXPECT_EQ(form.existingForm2(), nullptr);
  // The engine check's probe failed the same way; the engine answered, so
  // no message either.
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(StartupTest, WorkingSavedLoginLandsInTheTransferWindow) {
  store().put("Server", "db.example");
  store().put("AccessMDBFile", access_file);
  env.db.schema = {{"Customers", "TABLE"}, {"MSysObjects", "SYSTEM TABLE"}, {"Totals", "VIEW"}};
  Form1 form(env);
  form.Form_Load();
  ASSERT_NE(form.existingForm2(), nullptr);
  Form2& f2 = *form.existingForm2();
  EXPECT_TRUE(f2.isVisible());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(testing::Items(f2.List1), QStringList({"Customers", "Totals"}));
  EXPECT_EQ(EntryKind(f2.List1, 0), kKindTable);
  EXPECT_EQ(EntryKind(f2.List1, 1), kKindView);
  EXPECT_TRUE(IsAccessOpen(env.db.opens.back()));  // the engine check still runs afterwards
  f2.hide();
}

TEST_F(StartupTest, ABrokenSplashPictureIsOneReportAtStep106) {
  qputenv("FERROLINK_DEVELOPMENT_RUN", "1");
  QDir().mkpath(dir.path() + "/Splash");
  QFile f(dir.path() + "/Splash/splash.jpg");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("garbage");
  f.close();
  store().put("Database", "Northwind");
  Form1 form(env);
  form.Form_Load();
  qunsetenv("FERROLINK_DEVELOPMENT_RUN");
  const QStringList messages = env.script().messages();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("\r\nin Duvexa11/7/2013.Form1.Form_Load at line 106\r\r"));
  EXPECT_EQ(form.Text4->text(), "Northwind");
}

TEST_F(StartupTest, ShowAgainStoredAsTextIsReportedAtStep106) {
  store().put("ShowAgain", "never");
  Form1 form(env);
  form.Form_Load();
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].contains("Form1.Form_Load at line 106"));
  EXPECT_EQ(form.Text9->text(), "1433");
}

TEST_F(StartupTest, HandCursorLoadedWhenTheFileIsThere) {
  Form1 form(env);
  form.Form_Load();
  EXPECT_FALSE(form.pointer().customPointer().has_value());
}

class NextTest : public StartupTest {
 protected:
  NextTest() { env.db.schema = {{"Customers", "TABLE"}, {"Totals", "VIEW"}}; }
};

TEST_F(NextTest, EmptyServerDoesNothingAndDoesNotConnect) {
  Form1 form(env);
  form.Text5->setText(access_file);
  form.show();
  form.PushButton2->click();
  EXPECT_TRUE(env.db.opens.empty());
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(NextTest, FailedLoginOrMissingFileIsSilent) {
  Form1 form(env);
  form.show();
  form.Text1->setText("db.example");
  form.Text5->setText(access_file);
  env.db.open_error = data::DataError("Login failed");
  form.PushButton2->click();
  EXPECT_EQ(form.existingForm2(), nullptr);
  env.db.open_error.reset();
  form.PushButton7->click();  // the sample database, absent here
  form.PushButton2->click();
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(env.script().shown.empty());
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false, true, false}));
}

TEST_F(NextTest, FillsTheListsShowsTheTransferWindowAndEachPressRefills) {
  Form1 form(env);
  form.show();
  form.Text1->setText("db.example");
  form.Text5->setText(access_file);
  form.PushButton2->click();
  ASSERT_NE(form.existingForm2(), nullptr);
  Form2& f2 = *form.existingForm2();
  EXPECT_TRUE(f2.isVisible());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(testing::Items(f2.List1), QStringList({"Customers", "Totals"}));

  f2.PushButton2->click();  // "< Back"
  EXPECT_TRUE(form.isVisible());
  env.db.schema.push_back({"Orders", "TABLE"});
  form.PushButton2->click();
  EXPECT_EQ(form.existingForm2(), &f2);  // the same window, filled afresh
  EXPECT_EQ(testing::Items(f2.List1), QStringList({"Customers", "Totals", "Orders"}));
  EXPECT_EQ(EntryKind(f2.List1, 2), kKindTable);
  EXPECT_TRUE(f2.isVisible());
  f2.hide();
}

}  // namespace
}  // namespace ferrolink
