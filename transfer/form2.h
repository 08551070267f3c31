// `Form2`, the transfer window: the Access tables and queries (List1) on the
// left, the SQL Server tables and views (List2) on the right, under each the
// operations of that side, and below both the progress bar, "< Back" and
// "Help". The window lays out its controls, keeps the two "Send with data
// type customization" options, selects and navigates; every action button
// dispatches to the procedure that does the work, handing it WindowParts.
// Buttons run through the window's OperationGate: while one operation runs
// (and lets events run), its buttons are disabled and clicks that would
// start another are ignored. A transfer first runs the pre-flight check
// (preflight.h) and asks before anything is changed when a value does not
// fit its target type. During a transfer the progress bar names the
// table, rows copied of rows, the rate and the time left, and a "Cancel"
// button beside it stops the transfer after the current portion (or skips
// the rest of the check or of the verification). Long single steps (the
// end of a bulk load, a final transaction, a checksum read) run off the
// window's thread, so the window repaints, moves and takes "Cancel"
// throughout. The window
// opens at its design size and can be resized; the lists grow with it.
// F5 or a list's context menu "Refresh" reads both lists again.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "shell/kit/logins.h"
#include "shell/kit/window_parts.h"
#include "transfer/progress.h"

namespace ferrolink {

class Env;
class OperationGate;
class PointerConvention;
class RunLog;

class Form2 final : public QWidget {
 public:
  // `back_window` is the connection window that "< Back" shows again.
  Form2(Env& env, const LoginFields& logins, QWidget* back_window);
  ~Form2() override;

  // Load: colours, icon, centring, custom pointer, caption, the two options
  // restored, the height rule.
  void Form_Load();

  void Check15_Click();
  void Check16_Click();
  void PushButton1_Click();   // "Delete Tables / Queries"
  void PushButton2_Click();   // "< Back"
  void PushButton3_Click();   // "Send Table/s To SQL Server"
  void PushButton4_Click();   // "Send Table/s To Access"
  void PushButton5_Click();   // "Delete Tables / Views"
  void PushButton6_Click();   // "Rename Table / Query"
  void PushButton7_Click();   // "Rename Table / View"
  void PushButton8_Click();   // "Select All" (List2)
  void PushButton9_Click();   // "Deselect All" (List2)
  void PushButton10_Click();  // "Select All" (List1)
  void PushButton11_Click();  // "Deselect All" (List1)
  void PushButton12_Click();  // "Help"
  void CancelButton_Click();  // "Cancel": stop the running transfer
  // Reads both lists again from the two catalogs, as "Next >" does.
  void RefreshLists();

  // The figures of the last transfer (empty before the first).
  const TransferSummary& lastSummary() const { return last_summary_; }
  // The running transfer's monitor, or none.
  TransferMonitor* runningTransfer() { return monitor_.get(); }

  // What the transfers and the delete/rename procedures work with: the two
  // object lists, read from the list boxes (what the user selected), the
  // progress bar and the customization options. The boxes follow the lists
  // while a procedure runs.
  WindowParts parts();
  // The object lists behind List1 and List2 ("Next >" fills them).
  ObjectList& accessObjects() { return mAccessObjects; }
  ObjectList& sqlServerObjects() { return mSqlServerObjects; }

  Env& env() { return env_; }
  OperationGate& gate() { return *gate_; }
  PointerConvention& pointer() { return *pointer_; }

  QGroupBox* Frame1;
  QListWidget* List1;
  QPushButton* PushButton10;
  QPushButton* PushButton11;
  QPushButton* PushButton3;
  QCheckBox* Check15;
  QPushButton* PushButton1;
  QPushButton* PushButton6;
  // Below the Access side's buttons: queries become views in T-SQL
  // (ticked, the default) or keep their Access SQL.
  QCheckBox* TranslateQueries;
  QGroupBox* Frame2;
  QListWidget* List2;
  QPushButton* PushButton8;
  QPushButton* PushButton9;
  QPushButton* PushButton4;
  QCheckBox* Check16;
  QPushButton* PushButton5;
  QPushButton* PushButton7;
  // Below the SQL Server side's buttons: keys, indexes, AutoNumber and
  // relationships travel with the tables (ticked, the default), both ways.
  QCheckBox* KeepKeys;
  QProgressBar* ProgressBar1;
  QPushButton* PushButton2;
  QPushButton* PushButton12;
  QPushButton* CancelButton = nullptr;

 protected:
  // Unload: closing the transfer window ends the program.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildControls();
  void connectHandlers();
  void applyHeightRule();
  void dispatch(void (Form2::*procedure)());
  void layOut();
  void setControlsEnabled(bool enabled);
  void runTransfer(void (*send)(const WindowParts&), const QString& direction, const ObjectList& source);
  // The pre-flight check of the selection; false when the user stops.
  bool preflight(Env& logged, RunLog& log, bool from_access, const ObjectList& source);

  Env& env_;
  const LoginFields& logins_;
  ObjectList mAccessObjects, mSqlServerObjects;
  QWidget* back_window_;
  OperationGate* gate_ = nullptr;
  PointerConvention* pointer_ = nullptr;
  std::unique_ptr<TransferMonitor> monitor_;
  TransferSummary last_summary_;
  int design_height_ = 0;  // client height at the first size
  bool shown_once_ = false;
};

// Selects or deselects every entry, walking index 0 to the count taken at
// the start.
void SetAllSelected(QListWidget* list, bool selected);

}  // namespace ferrolink
