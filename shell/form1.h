// `Form1`, the connection window: the SQL Server login (Text1 server, Text9
// port, Text2 user, Text3 password, Text4 database, Check6 "Local
// Connection", Combo1 "Encrypt:", Check7 "Trust server certificate") and
// the Access source (Text5 file, Text6 password). Its
// controls are the only source of the login values: every operation reads
// them at the moment it connects (LoginFields). Each field writes its
// settings key on every change. Its buttons lead to "Test Connection",
// "Help", browse, the sample database and "Next >", the transfer window.
//
// Event procedures keep their names because the error report quotes them;
// each button runs through the window's OperationGate, so a click that
// arrives while another operation of this window runs is ignored.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "shell/kit/logins.h"

namespace ferrolink {

class Env;
class Form2;
class OperationGate;
class PointerConvention;
class Splash;

class Form1 final : public QWidget, public LoginFields {
 public:
  explicit Form1(Env& env);
  ~Form1() override;

  // LoginFields: the fields' current contents.
  SqlServerLogin sqlServerLogin() const override;
  AccessSource accessSource() const override;

  // The start-up sequence ("Form1.Form_Load").
  void Form_Load();
  // Browse for the Access file ("Form1.PushButton1_Click").
  void PushButton1_Click();
  // "Next >" ("Form1.PushButton2_Click").
  void PushButton2_Click();
  // "Test Connection" ("Form1.PushButton3_Click").
  void PushButton3_Click();
  // "Help" ("Form1.PushButton5_Click").
  void PushButton5_Click();
  // "Load Sample/Example Database" ("Form1.PushButton7_Click").
  void PushButton7_Click();

  // Restores the fields from the settings store by the restore rule. Used by
  // Form_Load, which runs each assignment as its own step.
  void RestoreField(QLineEdit* box, const QString& key, const QString& fallback);
  void RestoreLocalConnection();
  // Combo1 and Check7 from "Encrypt" (default "request") and "Trust Server
  // Certificate" (default "1").
  void RestoreEncryption();

  // The transfer window, created and loaded on first use.
  Form2& form2();
  Form2* existingForm2() const { return form2_.get(); }
  Splash& splash();

  Env& env() { return env_; }
  PointerConvention& pointer() { return *pointer_; }
  OperationGate& gate() { return *gate_; }

  QGroupBox* Frame1;
  QLabel* Label1;  // "Server:"
  QLineEdit* Text1;
  QLabel* Label9;  // "Port:"
  QLineEdit* Text9;
  QLabel* Label2;  // "Username:"
  QLineEdit* Text2;
  QLabel* Label3;  // "Password:"
  QLineEdit* Text3;
  QLabel* Label4;  // "Database:"
  QLineEdit* Text4;
  QPushButton* PushButton3;  // "Test Connection"
  QPushButton* PushButton5;  // "Help"
  QCheckBox* Check6;         // "Local Connection"
  QLabel* Label7;            // "Encrypt:"
  QComboBox* Combo1;         // "Off", "Request", "Require" (stored as "off", "request", "require")
  QCheckBox* Check7;         // "Trust server certificate"
  QGroupBox* Frame2;
  QLabel* Label5;  // "MDB or ACCDB File:"
  QLineEdit* Text5;
  QPushButton* PushButton1;  // "..."
  QLabel* lblPassword;       // "Password (if required):"
  QLineEdit* Text6;
  QPushButton* PushButton7;  // "Load Sample/Example Database"
  QPushButton* PushButton2;  // "Next >"

 protected:
  // Form_Unload: closing the connection window ends the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void connectHandlers();
  // Runs a button's procedure unless another operation of the window runs.
  void dispatch(void (Form1::*procedure)());

  Env& env_;
  PointerConvention* pointer_ = nullptr;
  OperationGate* gate_ = nullptr;
  std::unique_ptr<Form2> form2_;
  std::unique_ptr<Splash> splash_;
};

// The program folder's sample database.
inline const QString kSampleDatabase = QStringLiteral("/Samples/sample.mdb");
inline const QString kBrowseTitle = QStringLiteral("Select Access Database");
inline const QString kBrowseFilter = QStringLiteral(
    "All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|Microsoft 2007 Database "
    "(*.accdb)|*.accdb|");

}  // namespace ferrolink
