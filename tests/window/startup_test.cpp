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
#include "tests/support/test_env.h"
#include "tests/window/window_test_support.h"
#include "transfer/form2.h"

namespace ferrolink {
namespace {


// The engine check opens a probe file that does not exist.
bool IsEngineCheck(const testing::FakeOpen& open) {
  return open.connection_string.find("ferrolink-probe-") != std::string::npos;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    env.program_folder = dir.path();
    access_file = dir.path() + "/data.mdb";
    testing::WriteFile(access_file);
  }
  void TearDown() override { ResetProgramEnd(); }
  int sqlServerOpens() const { return static_cast<int>(env.sql_server.opens.size()); }
  // Nothing was opened after the engine check.
  bool engineCheckRanLast() const {
    if (env.access.opens.empty() || !IsEngineCheck(env.access.opens.back())) return false;
    const int last = env.access.opens.back().sequence;
    return env.sql_server.opens.empty() || env.sql_server.opens.back().sequence < last;
  }
  testing::MemorySettings& store() { return env.store(); }

  QTemporaryDir dir;
  QString access_file;
  testing::TestEnv env{testing::Backends::Fake};
};

TEST_F(StartupTest, FirstStartWithAnEmptyStore) {
  Form1 form(env);
  form.Form_Load();
  EXPECT_EQ(form.Text1->text(), "");
  EXPECT_EQ(form.Text9->text(), "1433");
  EXPECT_FALSE(form.Check6->isChecked());
  EXPECT_EQ(sqlServerOpens(), 0);  // no login check without a server
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_TRUE(engineCheckRanLast());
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
  env.sql_server.open_error = env.access.open_error = data::DataError("Login failed for user 'sa'.");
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
  env.access.schema = {{"Customers", "TABLE"}, {"MSysObjects", "SYSTEM TABLE"}, {"Totals", "VIEW"}};
  Form1 form(env);
  form.Form_Load();
  ASSERT_NE(form.existingForm2(), nullptr);
  Form2& f2 = *form.existingForm2();
  EXPECT_TRUE(f2.isVisible());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(testing::Items(f2.List1), QStringList({"Customers", "Totals"}));
  EXPECT_EQ(EntryKind(f2.List1, 0), kKindTable);
  EXPECT_EQ(EntryKind(f2.List1, 1), kKindView);
  EXPECT_TRUE(engineCheckRanLast());  // the engine check still runs afterwards
  f2.hide();
}

TEST_F(StartupTest, ABrokenSplashPictureIsOneReportAtStep106) {
  qputenv("FERROLINK_DEVELOPMENT_RUN", "1");
  QDir().mkpath(dir.path() + "/Splash");
  ASSERT_TRUE(testing::WriteFile(dir.path() + "/Splash/splash.jpg", "garbage"));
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
  {
    Form1 form(env);
    form.Form_Load();
    EXPECT_FALSE(form.pointer().customPointer().has_value());
  }
  ASSERT_TRUE(QFile::copy(FERROLINK_BINARY_DIR "/HAND-M.CUR", dir.path() + "/HAND-M.CUR"));
  Form1 form(env);
  form.Form_Load();
  ASSERT_TRUE(form.pointer().customPointer().has_value());
  EXPECT_EQ(form.pointer().customPointer()->hotSpot(), QPoint(5, 0));
  EXPECT_TRUE(env.script().messages().isEmpty());
}

// A pointer file or a skin that is there but cannot be loaded is reported at
// its step (128, 100); the window still opens with its fields restored.
TEST_F(StartupTest, UnloadablePointerFileAndSkinAreReportedAtTheirSteps) {
  for (const char* name : {"/HAND-M.CUR", "/x/o.cjs"}) {
    QDir().mkpath(dir.path() + "/x");
    QFile f(dir.path() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name[1] == 'H' ? "not a cursor" : "QPushButton { color: navy; ");
  }
  store().put("Database", "Northwind");
  Form1 form(env);
  form.Form_Load();
  const QStringList messages = env.script().messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[0].contains("skin file")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("Form1.Form_Load at line 100\r\r"));
  EXPECT_TRUE(messages[1].contains("HAND-M.CUR cannot be loaded")) << messages[1].toStdString();
  EXPECT_TRUE(messages[1].contains("Form1.Form_Load at line 128\r\r"));
  EXPECT_FALSE(form.pointer().customPointer().has_value());
  EXPECT_TRUE(form.styleSheet().isEmpty());
  EXPECT_EQ(form.Text4->text(), "Northwind");
}

TEST_F(StartupTest, TheDemoSaysItsServerIsAStandIn) {
  qputenv("FERROLINK_DEMO", "1");
  Form1 form(env);
  form.Form_Load();
  Form2& transfer = form.form2();  // where the demo's saved login lands
  qunsetenv("FERROLINK_DEMO");
  EXPECT_EQ(form.windowTitle(), "Ferrolink (demo: local stand-in SQL Server, not for real data)");
  EXPECT_EQ(transfer.windowTitle(), form.windowTitle());
}

class NextTest : public StartupTest {
 protected:
  NextTest() { env.access.schema = {{"Customers", "TABLE"}, {"Totals", "VIEW"}}; }
};

TEST_F(NextTest, EmptyServerDoesNothingAndDoesNotConnect) {
  Form1 form(env);
  form.Text5->setText(access_file);
  form.show();
  form.PushButton2->click();
  EXPECT_TRUE(env.access.opens.empty() && env.sql_server.opens.empty());
  EXPECT_EQ(form.existingForm2(), nullptr);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(env.test_events().busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(NextTest, FailedLoginOrMissingFileIsSilent) {
  Form1 form(env);
  form.show();
  form.Text1->setText("db.example");
  form.Text5->setText(access_file);
  env.sql_server.open_error = env.access.open_error = data::DataError("Login failed");
  form.PushButton2->click();
  EXPECT_EQ(form.existingForm2(), nullptr);
  env.sql_server.open_error.reset();
  env.access.open_error.reset();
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
  env.access.schema.push_back({"Orders", "TABLE"});
  form.PushButton2->click();
  EXPECT_EQ(form.existingForm2(), &f2);  // the same window, filled afresh
  EXPECT_EQ(testing::Items(f2.List1), QStringList({"Customers", "Totals", "Orders"}));
  EXPECT_EQ(EntryKind(f2.List1, 2), kKindTable);
  EXPECT_TRUE(f2.isVisible());
  f2.hide();
}

}  // namespace
}  // namespace ferrolink
