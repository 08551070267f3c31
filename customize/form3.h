// `Form3`: the data type customization dialog, shown modally by a transfer
// once per table before that table is created.
//
// Data type customization subsystem. The opener hands over the direction
// (`mType`), the table (`mTableName`), the opening of the CREATE TABLE
// statement (`mSQL`) and two empty name lists, and sets
// `CustomizationCancelled`; "OK" completes `mSQL`, fills the name lists and
// clears the flag. The work behind the buttons lives in field_proposals and
// statement_completion, which tests call without a window.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include "shell/kit/customization_handover.h"
#include "shell/kit/logins.h"
#include "platform/env.h"

namespace ferrolink {

class PointerConvention;


class Form3 : public QDialog {
 public:
  Form3(Env& env, const LoginFields& logins, QWidget* parent = nullptr);

  // Members set by the opener and read back after the dialog closed.
  QString mType;  // "MSSQL" or "ACCESS"
  QString mTableName;
  QString mSchema;  // the SQL Server source's schema when it is not dbo
  QString mSQL;
  QStringList mOldFieldNames;
  QStringList mNewFieldNames;

  // The load sequence, then the modal wait. A failure while the lists are
  // filled propagates to the opener and the dialog is never shown.
  void showModal();
  // The load sequence alone (tests drive the dialog without the modal loop).
  void Form_Load();

  // Event procedures (the trapped ones report under "Form3.<name>").
  void List1_Click();
  void List2_Click();
  void PushButton1_Click();  // "Apply"
  void PushButton2_Click();  // "OK"
  void PushButton3_Click();  // "Help"
  void PushButton4_Click();  // "Cancel"

  bool changed() const { return mChanged; }

  // Controls, named as the error reports and the tests know them.
  QPushButton* PushButton3;
  QGroupBox* Frame1;
  QListWidget* List1;
  QGroupBox* Frame2;
  QListWidget* List2;
  QGroupBox* Frame3;
  QLineEdit* Text1;
  QPushButton* PushButton1;
  QPushButton* PushButton2;
  QPushButton* PushButton4;

 protected:
  // Every close (Cancel, the close box, Escape, OK) passes the close check.
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool closeCheckPasses();
  // Before OK: the type in Text1 that differs from the selected row's is
  // applied to it; false (the dialog stays open) when it is no type, or
  // when nothing is selected and the user chooses to go back.
  bool applyPendingType();
  void FillFieldsFromAccess();
  void FillFieldsFromMSSQL();

  Env& env_;
  const LoginFields& logins_;
  PointerConvention* pointer_ = nullptr;
  bool mChanged = false;
};

// The transfers' Customizer: Form3 over `handover`, shown modally; what
// "OK" completed is written back.
void ShowForm3(Env& env, const LoginFields& logins, CustomizationHandOver& handover);

}  // namespace ferrolink
