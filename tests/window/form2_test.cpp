// The transfer window: controls and positions, selection, "< Back", the two
// options saved and restored by their rule, the height rule, help, closing,
// and one operation at a time.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/kit/object_kinds.h"
#include "shell/kit/operation_gate.h"
#include "shell/kit/program_end.h"
#include "shell/kit/twips.h"
#include "tests/window/window_test_support.h"
#include "shell/kit/maker_addresses.h"
#include "transfer/form2.h"

#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

namespace ferrolink {
namespace {

// Each of the four design figures in twips is converted on its own. The rectangle then rounds
// exactly as the form's own layout does and can be compared with it for equality.
QRect Twips(double l, double t, double w, double h) {
  return QRect(TwipsToPixels(l), TwipsToPixels(t), TwipsToPixels(w), TwipsToPixels(h));
}

class Form2Test : public ::testing::Test {
 protected:
  void TearDown() override { ResetProgramEnd(); }
  // Each call replaces the previous form with a new Form2 over the same env and store. A second
  // call therefore tests what a later start restores. The QWidget back stands for the connection
  // window.
  Form2& load() {
    form = std::make_unique<Form2>(env, logins, &back);
    form->Form_Load();
    return *form;
  }
  testing::TestEnv env;
  FixedLoginFields logins{{}, {}};
  QWidget back;
  std::unique_ptr<Form2> form;
};

TEST_F(Form2Test, ControlsCaptionsAndPositions) {
  Form2& f = load();
  EXPECT_EQ(f.windowTitle(), "Ferrolink");
  EXPECT_EQ(f.Frame1->title(), "Access Tables && Queries");  // shows one ampersand
  EXPECT_EQ(f.Frame2->title(), "MS SQL Server Tables");
  const std::pair<QAbstractButton*, QString> captions[] = {
      {f.PushButton10, "Select All"},
      {f.PushButton11, "Deselect All"},
      {f.PushButton3, "Send Table/s To SQL Server"},
      {f.Check15, "Send with data type customization"},
      {f.PushButton1, "Delete Tables / Queries"},
      {f.PushButton6, "Rename Table / Query"},
      {f.PushButton8, "Select All"},
      {f.PushButton9, "Deselect All"},
      {f.PushButton4, "Send Table/s To Access"},
      {f.Check16, "Send with data type customization"},
      {f.PushButton5, "Delete Tables / Views"},
      {f.PushButton7, "Rename Table / View"},
      {f.PushButton2, "< Back"},
      {f.PushButton12, "Help"}};
  for (const auto& [control, caption] : captions) EXPECT_EQ(control->text(), caption);
  // Frames, lists, buttons and the progress bar sit exactly at their design rectangles in twips.
  EXPECT_EQ(f.Frame1->geometry(), Twips(120, 120, 3840, 4700));
  EXPECT_EQ(f.Frame2->geometry(), Twips(4080, 120, 3840, 4700));
  EXPECT_EQ(f.List1->geometry(), Twips(240, 360, 3330, 1635));
  EXPECT_EQ(f.PushButton6->geometry(), Twips(225, 4100, 3330, 400));
  EXPECT_EQ(f.PushButton8->geometry(), Twips(240, 2100, 1600, 405));
  EXPECT_EQ(f.ProgressBar1->geometry(), Twips(120, 4940, 7800, 405));
  EXPECT_EQ(f.PushButton12->geometry(), Twips(4080, 5460, 3840, 405));
  // The bar runs from 0 to 100, the range of the percent that parts().progress passes on.
  EXPECT_EQ(f.ProgressBar1->minimum(), 0);
  EXPECT_EQ(f.ProgressBar1->maximum(), 100);
  EXPECT_EQ(f.width(), TwipsToPixels(8040));
  // Both lists allow extended selection and keep entries in the order they were added, without
  // sorting.
  for (QListWidget* list : {f.List1, f.List2}) {
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list->isSortingEnabled());
  }
}

// The bottom buttons start at 5460 twips and are 405 high, so the window's outer frame, title bar
// included, must end 580 twips below them.
TEST_F(Form2Test, HeightRuleEndsTheWindow580TwipsBelowTheBottomButtons) {
  Form2& f = load();
  f.show();
  EXPECT_EQ(f.frameGeometry().height(), TwipsToPixels(5460 + 405 + 580));
}

TEST_F(Form2Test, SelectAllAndDeselectAllPerList) {
  Form2& f = load();
  AppendEntry(f.List1, "Customers", kKindTable);
  AppendEntry(f.List1, "Totals", kKindView);
  AppendEntry(f.List2, "dbo_x", kKindTable);
  // Each Select All and Deselect All pair acts on its own list only; the other list's selection is
  // untouched.
  f.PushButton10->click();
  EXPECT_EQ(testing::SelectedItems(f.List1), QStringList({"Customers", "Totals"}));
  EXPECT_TRUE(testing::SelectedItems(f.List2).isEmpty());
  f.PushButton8->click();
  EXPECT_EQ(testing::SelectedItems(f.List2), QStringList({"dbo_x"}));
  f.PushButton11->click();
  EXPECT_TRUE(testing::SelectedItems(f.List1).isEmpty());
  EXPECT_EQ(testing::SelectedItems(f.List2), QStringList({"dbo_x"}));
  f.PushButton9->click();
  EXPECT_TRUE(testing::SelectedItems(f.List2).isEmpty());
  f.List1->clear();
  // The comment's "no message" is checked through the empty shown list.
  f.PushButton10->click();  // empty list: nothing, no message
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(Form2Test, BackShowsTheConnectionWindowAndKeepsTheLists) {
  Form2& f = load();
  AppendEntry(f.List1, "Customers", kKindTable);
  f.List1->item(0)->setSelected(true);
  f.show();
  // "< Back" hides this window and shows the connection window. Entries, their kinds and the
  // selection stay, and no end of the program is requested.
  f.PushButton2->click();
  EXPECT_TRUE(back.isVisible());
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(testing::Items(f.List1), QStringList({"Customers"}));
  EXPECT_EQ(EntryKind(f.List1, 0), kKindTable);
  EXPECT_TRUE(f.List1->item(0)->isSelected());
  EXPECT_FALSE(ProgramEndRequested());
}

TEST_F(Form2Test, FirstStartBothOptionsClearNothingWritten) {
  // With nothing stored, both options start unticked and neither key is written.
  Form2& f = load();
  EXPECT_FALSE(f.Check15->isChecked());
  EXPECT_FALSE(f.Check16->isChecked());
  EXPECT_FALSE(env.store().has("With Data Type Change 1"));
  EXPECT_FALSE(env.store().has("With Data Type Change 2"));
}

TEST_F(Form2Test, StoredOptionTextsOtherThanZeroTickAndAreStoredAgain) {
  // Any stored text but "0", the empty string included, ticks the option and is stored again as
  // "1". A stored "0" unticks it and stays as it was.
  env.store().put("With Data Type Change 1", "");
  env.store().put("With Data Type Change 2", "0");
  Form2& f = load();
  EXPECT_TRUE(f.Check15->isChecked());
  EXPECT_EQ(env.store().get("With Data Type Change 1"), "1");
  EXPECT_FALSE(f.Check16->isChecked());
  EXPECT_EQ(env.store().get("With Data Type Change 2"), "0");
}

TEST_F(Form2Test, EachBoxStoresUnderItsOwnKey) {
  // A click writes only the key of the box clicked; the other box's key is not written.
  Form2& f = load();
  f.Check16->click();
  EXPECT_EQ(env.store().get("With Data Type Change 2"), "1");
  EXPECT_FALSE(env.store().has("With Data Type Change 1"));
  f.Check15->click();
  EXPECT_EQ(env.store().get("With Data Type Change 1"), "1");
  f.Check15->click();
  EXPECT_EQ(env.store().get("With Data Type Change 1"), "0");
  EXPECT_EQ(env.store().get("With Data Type Change 2"), "1");
}

TEST_F(Form2Test, KeepKeysIsTickedAtFirstSitsBelowTheServerButtonsAndIsRemembered) {
  // Keep keys starts ticked and sits in the server frame below the rename button. parts() reports
  // its current state. After a click stores "0", a new Form2 over the same store opens with it
  // unticked.
  Form2& f = load();
  EXPECT_EQ(f.KeepKeys->text(), "Keep keys and indexes");
  EXPECT_EQ(f.KeepKeys->parentWidget(), f.Frame2);
  EXPECT_GE(f.KeepKeys->y(), f.PushButton7->geometry().bottom());
  EXPECT_TRUE(f.KeepKeys->isChecked());
  EXPECT_TRUE(f.parts().keep_keys);
  f.KeepKeys->click();
  EXPECT_EQ(env.store().get("Keep Keys"), "0");
  EXPECT_FALSE(f.parts().keep_keys);
  Form2& again = load();
  EXPECT_FALSE(again.KeepKeys->isChecked());
}

TEST_F(Form2Test, HelpShowsTheContactSentence) {
  // The addresses set here hold only while this object lives. The help message opens with a fixed
  // sentence followed by the contact address.
  ScopedMakerAddresses addresses({"", "", "https://www.quarnel.org/contact", ""});
  Form2& f = load();
  f.PushButton12->click();
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].startsWith("Questions? Please contact Team Quarnel at "));
}

TEST_F(Form2Test, ClosingEndsTheProgramEvenWithTheConnectionWindowHidden) {
  Form2& f = load();
  // The request to end comes from closing this window, whether or not the connection window is
  // visible.
  back.hide();
  f.show();
  f.close();
  EXPECT_TRUE(ProgramEndRequested());
}

TEST_F(Form2Test, PartsHandTheWindowsControlsToTheProcedures) {
  Form2& f = load();
  // parts() refers to the test's own env and logins and to this window and its two object lists.
  // Its progress callback drives the bar, and the two options are copied as they stand.
  WindowParts parts = f.parts();
  EXPECT_EQ(&parts.env, &env);
  EXPECT_EQ(&parts.logins, &logins);
  EXPECT_EQ(parts.window, &f);
  EXPECT_EQ(parts.list1, &f.accessObjects());
  EXPECT_EQ(parts.list2, &f.sqlServerObjects());
  parts.progress(37);
  EXPECT_EQ(f.ProgressBar1->value(), 37);
  EXPECT_EQ(parts.check15, f.Check15->isChecked());
  EXPECT_EQ(parts.check16, f.Check16->isChecked());
}

TEST_F(Form2Test, AClickDuringARunningOperationIsIgnored) {
  Form2& f = load();
  AppendEntry(f.List1, "Customers", kKindTable);
  bool ran = false;
  // An operation that lets events run; the user presses "Select All" and
  // "< Back" meanwhile.
  EXPECT_TRUE(f.gate().run([&] {
    f.PushButton10->click();
    f.PushButton2->click();
    QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, {}, f.List1->visualItemRect(f.List1->item(0)).center());
    ran = true;
  }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(testing::SelectedItems(f.List1).isEmpty());
  EXPECT_FALSE(back.isVisible());
  // Once the operation ends, the same button works again.
  f.PushButton10->click();  // afterwards the window answers again
  EXPECT_EQ(testing::SelectedItems(f.List1), QStringList({"Customers"}));
}

TEST_F(Form2Test, DialogsThatAnOperationOpensStayUsable) {
  Form2& f = load();
  bool answered = false;
  // The gate blocks only the window's own controls. A dialog parented to the window and shown
  // during an operation still takes clicks.
  f.gate().run([&] {
    QWidget dialog(&f, Qt::Dialog);  // a message box or Form3 parented to the window
    auto* ok = new QPushButton("OK", &dialog);
    QObject::connect(ok, &QPushButton::clicked, [&] { answered = true; });
    dialog.show();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_TRUE(answered);
}

// The window opens at its design size and grows: the extra room goes to
// the lists, the controls under them move down and widen with their side.
TEST_F(Form2Test, ResizingGrowsTheListsFromTheFirstSize) {
  Form2& f = load();
  f.show();
  const QSize first = f.size();
  // The minimum size equals the size at first show, so the window cannot shrink below its design.
  EXPECT_EQ(f.minimumSize(), first);
  const QRect list1 = f.List1->geometry(), list2 = f.List2->geometry(), back_button = f.PushButton2->geometry();
  // The extra 200 pixels of width are shared, 100 to each side. The extra 120 of height all go to
  // the lists. Controls below the lists move down 120 and widen with their side, and the right
  // frame keeps its 120-twip margin.
  f.resize(first.width() + 200, first.height() + 120);
  QApplication::processEvents();
  EXPECT_EQ(f.List1->geometry(), list1.adjusted(0, 0, 100, 120));
  EXPECT_EQ(f.List2->geometry().size(), list2.size() + QSize(100, 120));
  EXPECT_EQ(f.PushButton2->geometry(), back_button.translated(0, 120).adjusted(0, 0, 100, 0));
  EXPECT_EQ(f.PushButton12->geometry().right(), f.ProgressBar1->geometry().right());
  EXPECT_NEAR(f.Frame2->geometry().right(), f.width() - TwipsToPixels(120), 1);
  // Going back to the first size gives exactly the design geometry again.
  f.resize(first);
  QApplication::processEvents();
  EXPECT_EQ(f.List1->geometry(), list1);
  EXPECT_EQ(f.PushButton12->geometry(), Twips(4080, 5460, 3840, 405));
}

class Form2TransferTest : public Form2Test {
 protected:
  // Uses fake backends and an Access file that exists on disk. The server holds "Big", with 2000
  // rows of IDs 0 to 1999, long enough to cancel part way, and "Small", with one row.
  Form2TransferTest() {
    env.backends = testing::Backends::Fake;
    logins.access().path = dir.filePath("db.mdb");
    testing::WriteFile(logins.access().path);
    std::vector<std::vector<data::Value>> rows;
    for (int64_t i = 0; i < 2000; ++i) rows.push_back({data::Value{i}});
    env.sql_server.addTable("Big", {testing::MakeField("ID", data::ado::kInteger)}, rows);
    env.sql_server.addTable("Small", {testing::MakeField("ID", data::ado::kInteger)}, std::vector<std::vector<data::Value>>{{data::Value{int64_t{1}}}});
  }
  QTemporaryDir dir;
};

// During a transfer every button but "Cancel" is disabled and the bar
// names the table and its figures; "Cancel" stops after the current
// portion, the table being built goes, and a message says what happened.
TEST_F(Form2TransferTest, CancelStopsTheTransferAndTheButtonsComeBack) {
  Form2& f = load();
  f.show();
  f.RefreshLists();
  ASSERT_EQ(testing::Items(f.List2), QStringList({"Big", "Small"}));
  // Both server tables are selected and row 0 is made current without changing the selection.
  f.List2->selectAll();
  f.List2->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  bool seen_running = false;
  QTimer watcher;
  // With an interval of 0, the watcher runs on every pass of the event loop the transfer keeps
  // running. It acts only once, after Big has at least 500 rows done. It then checks that the
  // controls are disabled, that the bar's text names the table, and clicks Cancel.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    TransferMonitor* running = f.runningTransfer();
    if (!running || running->view().table != "Big" || running->view().rows_done < 500 || seen_running) return;
    seen_running = true;
    EXPECT_FALSE(f.PushButton4->isEnabled());
    EXPECT_FALSE(f.PushButton2->isEnabled());
    EXPECT_FALSE(f.Check16->isEnabled());
    EXPECT_TRUE(f.CancelButton->isVisible());
    EXPECT_TRUE(f.ProgressBar1->format().startsWith("Big (")) << f.ProgressBar1->format().toStdString();
    QTest::mouseClick(f.CancelButton, Qt::LeftButton);
  });
  watcher.start(0);
  // Answering Yes to the log question makes the shell open the log file, so the file can be
  // checked below.
  env.script().answerYes();  // "Open the transfer log?"
  // The click returns only when the transfer has ended. The watcher does all its checking inside
  // this call.
  f.PushButton4->click();
  watcher.stop();
  ASSERT_TRUE(seen_running);
  EXPECT_TRUE(f.lastSummary().cancelled);
  const TableReport* big = f.lastSummary().find("Big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->outcome, TableOutcome::Cancelled);
  // Big, half built in Access, is dropped and does not appear in the Access list.
  EXPECT_TRUE(env.access.logged("DROP TABLE [Big]"));
  EXPECT_FALSE(testing::Items(f.List1).contains("Big"));
  // The summary says what was cancelled and offers the log.
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].title, "Transfer summary");
  EXPECT_TRUE(env.script().shown[0].text.contains("Big: cancelled")) << env.script().shown[0].text.toStdString();
  EXPECT_TRUE(env.script().shown[0].text.endsWith("Open the transfer log?"));
  // Exactly one file was opened: the transfer log, which records Big as cancelled.
  ASSERT_EQ(env.recorded_shell().opened.size(), 1);
  EXPECT_TRUE(env.recorded_shell().opened[0].endsWith("/ferrolink/transfers.log"));
  QFile log(env.recorded_shell().opened[0]);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("table Big: cancelled"));
  // When the run ends, the buttons are enabled again and Cancel is hidden.
  EXPECT_TRUE(f.PushButton4->isEnabled());
  EXPECT_TRUE(f.Check16->isEnabled());
  EXPECT_FALSE(f.CancelButton->isVisible());
}

// A long single step (here the end of a bulk load, or the statements after
// the copy) runs while the window keeps handling its events, so "Cancel"
// can be pressed during it; the table is then undone all the same.
class Form2LongStepTest : public Form2TransferTest {
 protected:
  // Makes the `occurrence`-th thing sent that begins with `prefix` wait (up
  // to 5 s) for "Cancel", pressed by a timer that only fires while the
  // window's events run. pressed_during_step tells whether it came then.
  void slowStep(testing::FakeDatabase& db, const std::string& prefix, int occurrence = 1) {
    // The hook is a prefix test through rfind at position 0, and it counts only sends that start
    // with the prefix. At the given occurrence it waits, in 10 ms steps up to 500 times (5 s), for
    // pressed. in_step.exchange makes that wait happen once. The hook sleeps while the presser
    // timer must fire, so in_step and pressed are atomics.
    db.on_send = [this, prefix, occurrence, seen = 0](const std::string& sent) mutable {
      if (sent.rfind(prefix, 0) != 0 || ++seen != occurrence || in_step.exchange(true)) return;
      for (int i = 0; i < 500 && !pressed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pressed_during_step = pressed.load();
    };
    // Every 5 ms the presser checks whether the slow step has begun and nothing has been pressed
    // yet. Only then does it assert that Cancel is visible, close the window or click Cancel, and
    // set pressed, which ends the hook's wait.
    QObject::connect(&presser, &QTimer::timeout, [this] {
      if (!in_step.load() || pressed.load()) return;
      ASSERT_TRUE(form->CancelButton->isVisible());
      if (close_instead) form->close();
      else QTest::mouseClick(form->CancelButton, Qt::LeftButton);
      pressed.store(true);
    });
    presser.start(5);
  }
  void select(QListWidget* list) {
    // The lists are refreshed, then only the first entry is selected and made current without
    // changing the selection.
    form->RefreshLists();
    list->clearSelection();
    list->item(0)->setSelected(true);  // "Big" (SQL Server), "Large" (Access)
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  }
  std::atomic<bool> in_step{false}, pressed{false};
  bool pressed_during_step = false;
  bool close_instead = false;  // the timer closes the window instead
  QTimer presser;
};

TEST_F(Form2LongStepTest, CancelDuringTheLastPortionTowardAccessRemovesTheTable) {
  Form2& f = load();
  f.show();
  select(f.List2);
  // "FINISH Big" is the end of the load into Access. A cancel during it still drops the table and
  // leaves it out of the list.
  slowStep(env.access, "FINISH Big");
  env.script().answerNo();  // "Open the transfer log?"
  f.PushButton4->click();
  EXPECT_TRUE(pressed_during_step);
  EXPECT_EQ(f.lastSummary().tables.at(0).outcome, TableOutcome::Cancelled);
  EXPECT_TRUE(env.access.logged("DROP TABLE [Big]"));
  EXPECT_FALSE(testing::Items(f.List1).contains("Big"));
  EXPECT_FALSE(f.CancelButton->isVisible());
  EXPECT_TRUE(f.PushButton4->isEnabled());
}

TEST_F(Form2LongStepTest, CancelDuringTheStatementsAfterTheCopyRollsBackTowardSqlServer) {
  // An Access table "Large" gets Big's 2000 rows to send. The ALTER TABLE statements that follow
  // the copy are the slow step, and a cancel during them rolls back without a COMMIT, so the
  // server list is unchanged.
  env.access.addTable("Large", {testing::MakeField("ID", data::ado::kInteger)}, env.sql_server.tables["Big"].rows);
  Form2& f = load();
  f.show();
  select(f.List1);
  slowStep(env.sql_server, "ALTER TABLE");
  env.script().answerNo();  // "Open the transfer log?"
  f.PushButton3->click();
  EXPECT_TRUE(pressed_during_step);
  EXPECT_EQ(f.lastSummary().tables.at(0).outcome, TableOutcome::Cancelled);
  EXPECT_TRUE(env.sql_server.logged("ROLLBACK"));
  EXPECT_FALSE(env.sql_server.logged("COMMIT"));
  EXPECT_EQ(testing::Items(f.List2), QStringList({"Big", "Small"}));  // as it was
}

// Closing the window during a transfer stops it as "Cancel" does.
TEST_F(Form2LongStepTest, ClosingTheWindowDuringATransferUndoesTheTableInProgress) {
  env.access.addTable("Large", {testing::MakeField("ID", data::ado::kInteger)}, env.sql_server.tables["Big"].rows);
  Form2& f = load();
  f.show();
  select(f.List1);
  // Closing the window instead of clicking Cancel both requests the program's end and rolls the
  // table back.
  close_instead = true;
  slowStep(env.sql_server, "ALTER TABLE");
  env.script().answerNo();  // "Open the transfer log?"
  f.PushButton3->click();
  EXPECT_TRUE(pressed_during_step);
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_EQ(f.lastSummary().tables.at(0).outcome, TableOutcome::Cancelled);
  EXPECT_TRUE(env.sql_server.logged("ROLLBACK"));
  EXPECT_FALSE(env.sql_server.logged("COMMIT"));
}

// "Cancel" during the verification skips what is left of it; what was
// sent stays.
TEST_F(Form2LongStepTest, CancelDuringTheVerificationKeepsWhatWasSent) {
  Form2& f = load();
  f.show();
  select(f.List2);
  // A cancel during the second read of Big, the verification's, leaves the table sent and the run
  // not cancelled. Only the verification is marked cancelled, the table is left unchecked, and the
  // summary message says so.
  slowStep(env.sql_server, "OPEN SELECT * FROM [Big]", 2);  // the copy reads it first
  env.script().answerNo();  // "Open the transfer log?"
  f.PushButton4->click();
  EXPECT_TRUE(pressed_during_step);
  const TransferSummary& summary = f.lastSummary();
  EXPECT_EQ(summary.tables.at(0).outcome, TableOutcome::Sent);
  EXPECT_FALSE(summary.cancelled);
  EXPECT_TRUE(summary.verification_cancelled);
  EXPECT_EQ(summary.tables.at(0).check.result, TableCheck::NotChecked) << summary.tables.at(0).check.text.toStdString();
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_TRUE(env.script().shown[0].text.contains("; verification cancelled")) << env.script().shown[0].text.toStdString();
}

TEST_F(Form2TransferTest, RefreshReadsBothListsAgain) {
  Form2& f = load();
  f.show();
  // The lists stay empty until a refresh. Refreshing through the context menu fills the server
  // list.
  EXPECT_TRUE(testing::Items(f.List2).isEmpty());
  f.List2->actions().at(0)->trigger();  // the list's context menu "Refresh"
  EXPECT_EQ(testing::Items(f.List2), QStringList({"Big", "Small"}));
  env.sql_server.addTable("Later", {testing::MakeField("ID", data::ado::kInteger)});
  env.access.addTable("Customers", {testing::MakeField("ID", data::ado::kInteger)});
  env.access.views.push_back("Totals");
  // F5 refreshes both lists. Names come back in alphabetical order, so "Later", added last, lands
  // between Big and Small. Access views are listed in italics, tables in plain type.
  QTest::keyClick(&f, Qt::Key_F5);
  EXPECT_EQ(testing::Items(f.List2), QStringList({"Big", "Later", "Small"}));
  EXPECT_EQ(testing::Items(f.List1), QStringList({"Customers", "Totals"}));
  // Queries and views are marked apart from tables.
  EXPECT_FALSE(f.List1->item(0)->font().italic());
  EXPECT_TRUE(f.List1->item(1)->font().italic());
}

}  // namespace
}  // namespace ferrolink
