// Module Main and IsInstalled helpers: list searches, null handling, the
// file test, one SQL statement, the home-page chance, skin and colours,
// centring and the Access engine check.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/file_filter.h"
#include "shell/kit/error_report.h"
#include "shell/is_installed.h"
#include "shell/kit/list_helpers.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/maker_addresses.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

namespace ferrolink {
namespace {

QListWidget* ListOf(QListWidget& list, const QStringList& items) {
  list.addItems(items);
  return &list;
}

using testing::Items;

TEST(ListHelpers, ContainsIgnoresCaseRemoveDoesNot) {
  QListWidget list;
  ListOf(list, {"CUSTOMERS", "Orders"});
  EXPECT_TRUE(ListContains(&list, "Customers"));
  EXPECT_FALSE(ListContains(&list, "Custom"));
  ListRemove(&list, "Customers");
  EXPECT_EQ(Items(&list), QStringList({"CUSTOMERS", "Orders"}));
  ListRemove(&list, "CUSTOMERS");
  EXPECT_EQ(Items(&list), QStringList({"Orders"}));
}

TEST(ListHelpers, RemoveTakesOnlyTheFirstOfTwoEqualNeighbours) {
  QListWidget list;
  ListOf(list, {"a", "x", "x", "b", "x"});
  ListRemove(&list, "x");
  EXPECT_EQ(Items(&list), QStringList({"a", "x", "b"}));
}

TEST(ListHelpers, EmptyListFindsNothing) {
  QListWidget list;
  EXPECT_FALSE(ListContains(&list, ""));
  ListRemove(&list, "x");
  EXPECT_EQ(list.count(), 0);
}

TEST(FileExists, FilesOnlyAndNeverThrows) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/a.mdb";
  ASSERT_TRUE(testing::WriteFile(file, {}));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir.path() + "/missing.mdb"));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(QString::fromUtf8("bad\0name", 8)));
  EXPECT_FALSE(FileExists("//unreachable-host/share/x.mdb"));
}

TEST(NullTo, FallbackOnlyForTheDatabaseNull) {
  EXPECT_EQ(NullTo(data::Null{}, std::string()), data::Value(std::string()));
  EXPECT_EQ(NullTo(int64_t{0}, std::string("x")), data::Value(int64_t{0}));
  EXPECT_EQ(NullTo(std::string(), int64_t{5}), data::Value(std::string()));
  EXPECT_EQ(NullTo(data::Null{}, data::Null{}), data::Value(data::Null{}));
}

// A connection that accepts one statement text and rejects the rest.
class OneStatementConnection final : public data::Connection {
 public:
  std::vector<std::string> ran;
  void open(const std::string&) override {}
  void execute(const std::string& sql) override {
    if (sql != "DROP TABLE [t]") throw data::DataError("Incorrect syntax near 'DROPP'.");
    ran.push_back(sql);
  }
  std::unique_ptr<data::Recordset> openRecordset(const std::string&, int, int) override { return nullptr; }
  std::unique_ptr<data::Recordset> openSchemaTables() override { return nullptr; }
  int state() const override { return data::kStateOpen; }
  void close() override {}
};

TEST(ExecuteSql, TrueAfterTheStatementRanRejectedStatementGoesToTheCallersTrap) {
  testing::TestEnv env;
  OneStatementConnection connection;
  bool done = false;
  ErrorTrap trap(env, "Form2.PushButton4_Click");
  done = trap.value<bool>(100, [&] { return ExecuteSql(connection, "DROPP TABLE [t]"); }, done);
  EXPECT_FALSE(done);  // the caller's variable keeps its value
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].startsWith("Incorrect syntax near 'DROPP'.\r\n"));
  done = trap.value<bool>(102, [&] { return ExecuteSql(connection, "DROP TABLE [t]"); }, done);
  EXPECT_TRUE(done);
  EXPECT_EQ(connection.ran, std::vector<std::string>{"DROP TABLE [t]"});
}

TEST(MaybeOpenHomePage, OpensOnlyWhenTheDrawIsSevenAndAHomePageIsConfigured) {
  testing::TestEnv env;
  MaybeOpenHomePage(env, [] { return 0.06; });
  EXPECT_TRUE(env.recorded_shell().opened.isEmpty());  // no home page configured
  const QString kHomePageAddress = "https://www.quarnel.org/";
  ScopedMakerAddresses addresses({"", kHomePageAddress, "", ""});
  for (double r : {0.0, 0.05, 0.0599, 0.07, 0.5, 0.9999}) MaybeOpenHomePage(env, [r] { return r; });
  EXPECT_TRUE(env.recorded_shell().opened.isEmpty());
  MaybeOpenHomePage(env, [] { return 0.06; });
  MaybeOpenHomePage(env, [] { return 0.0699; });
  EXPECT_EQ(env.recorded_shell().opened, QStringList({kHomePageAddress, kHomePageAddress}));
}

TEST(MaybeOpenHomePage, RealDrawOpensRarelyAndNeverBlocks) {
  testing::TestEnv env;
  MaybeOpenHomePage(env);
  EXPECT_LE(env.recorded_shell().opened.size(), 1);
}

QColor Background(QWidget* w) { return w->palette().color(QPalette::Window); }

struct ColourWindow {
  QWidget window;
  QLabel* label = new QLabel("l", &window);
  QCheckBox* check = new QCheckBox("c", &window);
  QGroupBox* frame = new QGroupBox("f", &window);
  QLineEdit* text = new QLineEdit(&window);
  ColourWindow() {
    for (QWidget* w : std::initializer_list<QWidget*>{&window, label, check, frame, text}) {
      QPalette p = w->palette();
      p.setColor(QPalette::Window, Qt::white);
      w->setPalette(p);
    }
  }
};

TEST(ApplyPlainColors, WindowFramesLabelsAndCheckBoxesTakeButtonFace) {
  ColourWindow w;
  ApplyPlainColors(&w.window);
  const QColor face = QApplication::style()->standardPalette().color(QPalette::Button);
  for (QWidget* x : std::initializer_list<QWidget*>{&w.window, w.label, w.check, w.frame})
    EXPECT_EQ(Background(x), face) << x->metaObject()->className();
  EXPECT_EQ(Background(w.text), QColor(Qt::white));
}

TEST(ApplySkin, NothingWithoutTheFileStyleSheetWithIt) {
  QTemporaryDir dir;
  testing::TestEnv env;
  env.program_folder = dir.path();
  ColourWindow w;
  ApplySkin(env, &w.window);
  EXPECT_EQ(Background(&w.window), QColor(Qt::white));
  EXPECT_TRUE(w.window.styleSheet().isEmpty());

  ASSERT_TRUE(QDir(dir.path()).mkpath("x"));
  QFile skin(dir.path() + "/x/o.cjs");
  ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
  skin.write("QPushButton { color: navy; }");
  skin.close();
  ApplySkin(env, &w.window);
  EXPECT_NE(Background(&w.window), QColor(Qt::white));
  EXPECT_EQ(w.window.styleSheet(), "QPushButton { color: navy; }");
}

TEST(CenterWindow, MiddleOfTheScreenSizeKept) {
  QWidget w;
  w.resize(300, 200);
  CenterWindow(&w);
  const QRect screen = w.screen()->geometry();
  EXPECT_EQ(w.size(), QSize(300, 200));
  EXPECT_EQ(w.x(), screen.left() + (screen.width() - w.frameGeometry().width()) / 2);
  EXPECT_EQ(w.y(), screen.top() + (screen.height() - w.frameGeometry().height()) / 2);
}

// A connection whose open() reports the given ADO error number.
class FailingOpen final : public data::Connection {
 public:
  explicit FailingOpen(long number) : number_(number) {}
  void open(const std::string&) override { throw data::DataError("engine says no", number_); }
  void execute(const std::string&) override {}
  std::unique_ptr<data::Recordset> openRecordset(const std::string&, int, int) override { return nullptr; }
  std::unique_ptr<data::Recordset> openSchemaTables() override { return nullptr; }
  int state() const override { return data::kStateClosed; }
  void close() override {}

 private:
  long number_;
};

TEST(CheckAccessInstalled, SilentWhenTheEngineAnswersMessageWhenItCannot) {
  testing::TestEnv env;
  env.connection_factory = [] { return std::make_unique<FailingOpen>(-2147467259); };  // file not found
  CheckAccessInstalled(env);
  EXPECT_TRUE(env.script().shown.empty());

  env.connection_factory = [] { return std::make_unique<FailingOpen>(3706); };  // provider missing
  CheckAccessInstalled(env);
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].text,
            "Access is not installed on this computer. You need to have it installed to use this software.");
  EXPECT_EQ(env.script().shown[0].title, "Ferrolink");
  EXPECT_EQ(env.script().shown[0].icon, MessageIcon::None);

  env.connection_factory = []() -> std::unique_ptr<data::Connection> { throw std::bad_alloc(); };
  EXPECT_NO_THROW(CheckAccessInstalled(env));
  EXPECT_EQ(env.script().shown.size(), 2u);
}

TEST(InDevelopmentRun, EnvironmentSettingCounts) {
  qputenv("FERROLINK_DEVELOPMENT_RUN", "1");
  EXPECT_TRUE(InDevelopmentRun());
  qunsetenv("FERROLINK_DEVELOPMENT_RUN");
}

TEST(FileFilter, PairsBecomeQtNameFilters) {
  EXPECT_EQ(QtNameFilters("All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|"
                          "Microsoft 2007 Database (*.accdb)|*.accdb|"),
            QStringList({"All Microsoft Databases (*.mdb,*.accdb) (*.*db)", "Microsoft Database (*.mdb) (*.mdb)",
                         "Microsoft 2007 Database (*.accdb) (*.accdb)"}));
  EXPECT_EQ(QtNameFilters("Text|*.txt;*.csv"), QStringList({"Text (*.txt *.csv)"}));
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

}  // namespace
}  // namespace ferrolink
