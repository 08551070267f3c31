// The connection window: controls, masking, tab order, each field saved on
// every change, the restore rule, focus selection, browse and sample.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "connect/sqlserver_connection.h"

#include "shell/kit/error_report.h"
#include "shell/form1.h"
#include "shell/kit/program_end.h"
#include "tests/window/window_test_support.h"
#include "transfer/form2.h"

namespace ferrolink {
namespace {

// Each test builds its own TestEnv, quiets its engine and builds a Form1 over it. TearDown clears
// the program-end request that closing the form sets.
class Form1Test : public ::testing::Test {
 protected:
  Form1Test() { testing::QuietEngine(env); }
  void TearDown() override { ResetProgramEnd(); }
  testing::TestEnv env;
  Form1 form{env};
  testing::MemorySettings& store() { return env.store(); }
};

TEST_F(Form1Test, ControlsCaptionsAndMasking) {
  EXPECT_EQ(form.Frame1->title(), "MS SQL Server Login");
  EXPECT_EQ(form.Frame2->title(), "Access Database");
  EXPECT_EQ(form.Label1->text(), "Server:");
  EXPECT_EQ(form.Label9->text(), "Port:");
  EXPECT_EQ(form.Label2->text(), "Username:");
  EXPECT_EQ(form.Label3->text(), "Password:");
  EXPECT_EQ(form.Label4->text(), "Database:");
  EXPECT_EQ(form.Label5->text(), "MDB or ACCDB File:");
  EXPECT_EQ(form.lblPassword->text(), "Password (if required):");
  EXPECT_EQ(form.PushButton3->text(), "Test Connection");
  EXPECT_EQ(form.PushButton5->text(), "Help");
  EXPECT_EQ(form.Check6->text(), "Local Connection");
  EXPECT_EQ(form.PushButton1->text(), "...");
  EXPECT_EQ(form.PushButton7->text(), "Load Sample/Example Database");
  EXPECT_EQ(form.PushButton2->text(), "Next >");
  // Only the two password boxes mask their text. The other five boxes show it as typed.
  EXPECT_EQ(form.Text3->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.Text6->echoMode(), QLineEdit::Password);
  form.Text3->setText("pässword");
  form.Text6->setText("x y");
  EXPECT_EQ(form.Text3->displayText(), "********");  // one "*" per character
  EXPECT_EQ(form.Text6->displayText(), "***");
  for (QLineEdit* box : {form.Text1, form.Text2, form.Text4, form.Text5, form.Text9})
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(form.windowTitle(), "Ferrolink");
}

// The rows run top to bottom in the order a user fills them in; a row's
// second control sits to the right of its first; "Next >" spans the window.
TEST_F(Form1Test, RowsFollowTheLayout) {
  // Controls sit inside frames, so their own geometry is relative to the frame. Both helpers map
  // each control's origin into form coordinates so controls in different frames can be compared.
  auto top = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).y(); };
  auto left = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).x(); };
  const std::vector<QWidget*> rows = {form.Text1, form.Text2, form.Text3, form.Text4,       form.PushButton3,
                                      form.Check6, form.Text5, form.Text6, form.PushButton7, form.PushButton2};
  // Tops must rise strictly from each listed row to the next, down to "Next >".
  for (size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_LT(top(rows[i]), top(rows[i + 1])) << i;
  EXPECT_EQ(top(form.Text1), top(form.Text9));
  EXPECT_EQ(top(form.PushButton3), top(form.PushButton5));
  // The tops are compared in steps of 4 pixels, so a small offset between the file box and its
  // "..." button still counts as one row.
  EXPECT_EQ(top(form.Text5) / 4, top(form.PushButton1) / 4);
  const std::pair<QWidget*, QWidget*> rows_of_two[] = {
      {form.Text1, form.Text9}, {form.PushButton3, form.PushButton5}, {form.Text5, form.PushButton1}};
  for (const auto& [first, second] : rows_of_two) EXPECT_LT(left(first), left(second));
  // Together with the next check, "Next >" must take at least nine tenths of the form's width and
  // end within its height.
  EXPECT_GE(form.PushButton2->width(), form.width() * 9 / 10);  // full window width
  EXPECT_LE(form.PushButton2->geometry().bottom(), form.height());
}

TEST_F(Form1Test, TabOrder) {
  const QWidget* expected[] = {form.Text1, form.Text9,       form.Text2,       form.Text3, form.Text4,
                               form.Check6, form.PushButton5, form.PushButton3, form.PushButton2,
                               form.Text5, form.Text6,       form.PushButton1, form.PushButton7};
  // The walk skips widgets without tab focus, such as labels and frames, so the check follows what
  // the Tab key actually visits.
  auto next_tab_stop = [](const QWidget* w) {
    QWidget* n = w->nextInFocusChain();
    while (!(n->focusPolicy() & Qt::TabFocus)) n = n->nextInFocusChain();
    return n;
  };
  for (size_t i = 0; i + 1 < std::size(expected); ++i)
    EXPECT_EQ(next_tab_stop(expected[i]), expected[i + 1]) << i;
}

TEST_F(Form1Test, TypingSavesEveryKeystroke) {
  std::vector<QString> seen;
  // This handler is connected after the form's own, so it sees the store as the form left it after
  // each keystroke. One save per key gives "a", "ab", "abc".
  QObject::connect(form.Text1, &QLineEdit::textChanged, [&] { seen.push_back(store().get("Server")); });
  QTest::keyClicks(form.Text1, "abc");
  EXPECT_EQ(seen, (std::vector<QString>{"a", "ab", "abc"}));
  // Each box saves under its own key. Leading and trailing spaces are stored as typed, not
  // trimmed.
  const std::pair<QLineEdit*, QString> boxes[] = {{form.Text2, "User"},          {form.Text3, "Password"},
                                                  {form.Text4, "Database"},      {form.Text9, "Port"},
                                                  {form.Text5, "AccessMDBFile"}, {form.Text6, "AccessPassword"}};
  for (const auto& [box, key] : boxes) {
    QTest::keyClicks(box, " v ");
    EXPECT_EQ(store().get(key), " v ") << key.toStdString();
  }
  // Clearing the port writes an empty value; the key stays in the store.
  form.Text9->clear();
  EXPECT_TRUE(store().has("Port"));
  EXPECT_EQ(store().get("Port"), "");
}

// Each click on the check box stores its new state as "1" or "0".
TEST_F(Form1Test, LocalConnectionStoresOneAndZero) {
  form.Check6->click();
  EXPECT_EQ(store().get("Local Connection"), "1");
  form.Check6->click();
  EXPECT_EQ(store().get("Local Connection"), "0");
}

// With an empty store, the server box stays empty and the port gets 1433. Local Connection stays
// unticked and is not written, and no message is shown.
TEST_F(Form1Test, FirstStartRestoresDefaults) {
  form.Form_Load();
  EXPECT_EQ(form.Text1->text(), "");
  EXPECT_EQ(form.Text9->text(), "1433");
  EXPECT_EQ(store().get("Port"), "1433");  // written back by the change handler
  EXPECT_FALSE(form.Check6->isChecked());
  EXPECT_FALSE(store().has("Local Connection"));
  EXPECT_TRUE(env.script().shown.empty());
}

// Stored texts come back exactly, spaces and backslash included. An empty stored port stays empty
// instead of taking 1433, and the login read from the boxes carries the same untrimmed texts.
TEST_F(Form1Test, RestoreKeepsExactTextsAndAStoredEmptyPort) {
  store().put("Server", "  host\\inst ");
  store().put("User", "sa");
  store().put("Password", "p w");
  store().put("Database", "Northwind");
  store().put("Port", "");
  store().put("AccessMDBFile", "/data/moved.mdb");
  store().put("AccessPassword", "x");
  form.Form_Load();
  EXPECT_EQ(form.Text1->text(), "  host\\inst ");
  EXPECT_EQ(form.Text2->text(), "sa");
  EXPECT_EQ(form.Text3->text(), "p w");
  EXPECT_EQ(form.Text4->text(), "Northwind");
  EXPECT_EQ(form.Text9->text(), "");
  EXPECT_EQ(form.Text5->text(), "/data/moved.mdb");
  EXPECT_EQ(form.Text6->text(), "x");
  const SqlServerLogin login = form.sqlServerLogin();
  EXPECT_EQ(login.server, "  host\\inst ");
  EXPECT_EQ(login.port, "");
  EXPECT_EQ(form.accessSource().path, "/data/moved.mdb");
}

TEST_F(Form1Test, EncryptionFieldsAreSavedRestoredAndReachTheLogin) {
  // first start: request, certificate trusted, nothing stored yet
  form.Form_Load();
  // With nothing stored, the login asks for encryption at the "request" level and trusts the
  // server certificate.
  EXPECT_EQ(form.sqlServerLogin().encrypt, "request");
  EXPECT_TRUE(form.sqlServerLogin().trust_server_certificate);
  // Choosing "Require" stores it in lower case, and unticking Check7 stores "0". Both then appear
  // at the end of the connection string.
  form.Combo1->setCurrentIndex(form.Combo1->findText("Require"));
  EXPECT_EQ(store().get("Encrypt"), "require");
  form.Check7->click();
  EXPECT_EQ(store().get("Trust Server Certificate"), "0");
  EXPECT_TRUE(SqlServerConnectionString(form.sqlServerLogin())
                  .endsWith(";Encrypt=require;TrustServerCertificate=no;"));
  // Restore matches the stored level without regard to case, so "REQUIRE" gives require. An
  // unknown or empty text falls back to request. Trust follows the stored "0" or "1".
  for (const auto& [stored, level] : std::vector<std::pair<QString, QString>>{
           {"off", "off"}, {"REQUIRE", "require"}, {"request", "request"}, {"maybe", "request"}, {"", "request"}}) {
    store().put("Encrypt", stored);
    store().put("Trust Server Certificate", stored == "off" ? "0" : "1");
    form.RestoreEncryption();
    EXPECT_EQ(form.sqlServerLogin().encrypt, level) << stored.toStdString();
    EXPECT_EQ(form.sqlServerLogin().trust_server_certificate, stored != "off") << stored.toStdString();
  }
}

// Only the exact text "0" leaves the box unticked; an empty string, " 0", "00" and "yes" all tick
// it. When ticked, the store is rewritten as "1". A stored "0" is left as it was.
TEST(Form1Restore, LocalConnectionTickedForAnythingButZero) {
  for (const auto& [stored, ticked] : std::vector<std::pair<QString, bool>>{
           {"0", false}, {"1", true}, {"", true}, {"yes", true}, {" 0", true}, {"00", true}}) {
    testing::TestEnv env;
    testing::QuietEngine(env);
    env.store().put("Local Connection", stored);
    Form1 form(env);
    form.RestoreLocalConnection();
    EXPECT_EQ(form.Check6->isChecked(), ticked) << stored.toStdString();
    EXPECT_EQ(form.sqlServerLogin().local, ticked);
    EXPECT_EQ(env.store().get("Local Connection"), ticked ? QString("1") : QString(stored));
  }
}

// The FocusIn event is sent straight to the box with the given reason, so the form need not be
// shown or active.
void Focus(QLineEdit* box, Qt::FocusReason reason) {
  QFocusEvent in(QEvent::FocusIn, reason);
  QApplication::sendEvent(box, &in);
}

// Every box but the database field selects its whole text when focused by Tab. The database field
// keeps no selection.
TEST_F(Form1Test, FocusSelectsTheWholeTextExceptInTheDatabaseField) {
  for (QLineEdit* box : {form.Text1, form.Text2, form.Text3, form.Text5, form.Text6, form.Text9}) {
    box->setText("some text");
    box->deselect();
    Focus(box, Qt::TabFocusReason);
    EXPECT_EQ(box->selectionStart(), 0) << box->objectName().toStdString();
    EXPECT_EQ(box->selectedText().size(), box->text().size()) << box->objectName().toStdString();
  }
  form.Text4->setText("some text");
  form.Text4->deselect();
  Focus(form.Text4, Qt::TabFocusReason);
  EXPECT_FALSE(form.Text4->hasSelectedText());
}

TEST_F(Form1Test, BrowseCancelKeepsThePathChoosingReplacesIt) {
  form.Text5->setText("/old/path.mdb");
  form.Text6->setText("pw");
  // An empty answer stands for a cancelled dialog: the path stays. The one shown dialog carries
  // this title and the filter string.
  env.script().answerFile("");
  form.PushButton1->click();
  EXPECT_EQ(form.Text5->text(), "/old/path.mdb");
  ASSERT_EQ(env.script().shown.size(), 1u);
  EXPECT_EQ(env.script().shown[0].title, "Select Access Database");
  EXPECT_EQ(env.script().shown[0].text,
            "All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|Microsoft 2007 "
            "Database (*.accdb)|*.accdb|");
  // A chosen file replaces the path and is stored at once, and the Access password box is left as
  // it was.
  env.script().answerFile("/new/place.accdb");
  form.PushButton1->click();
  EXPECT_EQ(form.Text5->text(), "/new/place.accdb");
  EXPECT_EQ(store().get("AccessMDBFile"), "/new/place.accdb");
  EXPECT_EQ(form.Text6->text(), "pw");
}

TEST_F(Form1Test, BrowseFailureIsReportedAndThePathKept) {
  form.Text5->setText("/old/path.mdb");
  // With no answer scripted, the dialog fails. The failure is shown in one message naming where it
  // arose, and the path stays.
  form.PushButton1->click();  // unscripted: the dialog throws
  EXPECT_EQ(form.Text5->text(), "/old/path.mdb");
  ASSERT_EQ(env.script().messages().size(), 1);
  EXPECT_TRUE(env.script().messages()[0].contains("in Duvexa11/7/2013.Form1.PushButton1_Click at line 108\r\r"));
}

TEST_F(Form1Test, SampleSetsThePathEvenWhenTheFileIsAbsent) {
  // The sample path is the program folder plus "/Samples/sample.mdb". It is set and stored without
  // any message, whether or not the file exists.
  env.program_folder = "/opt/ferrolink";
  form.Text6->setText("keep");
  form.PushButton7->click();
  EXPECT_EQ(form.Text5->text(), "/opt/ferrolink/Samples/sample.mdb");
  EXPECT_EQ(store().get("AccessMDBFile"), "/opt/ferrolink/Samples/sample.mdb");
  EXPECT_EQ(form.Text6->text(), "keep");
  EXPECT_TRUE(env.script().shown.empty());
}

TEST_F(Form1Test, ClosingEndsTheProgram) {
  form.show();
  EXPECT_FALSE(ProgramEndRequested());
  // Closing the window requests the program's end. TearDown resets that request for the next test.
  form.close();
  EXPECT_TRUE(ProgramEndRequested());
}

TEST_F(Form1Test, HelpButtonShowsTheConnectionHelp) {
  // The help shows two messages, and the scripted No answers the one that asks. The first message
  // is the connection help text.
  env.script().answerNo();
  form.PushButton5->click();
  ASSERT_EQ(env.script().shown.size(), 2u);
  EXPECT_TRUE(env.script().shown[0].text.startsWith("If you cannot establish connection"));
}

}  // namespace
}  // namespace ferrolink
