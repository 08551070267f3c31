// The connection window's controls and event procedures (see form1.h). The
// start-up sequence, Form_Load, is in startup.cpp.
#include "shell/form1.h"

#include <QCloseEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/help_messages.h"
#include "shell/kit/operation_gate.h"
#include "shell/kit/pointer_convention.h"
#include "shell/kit/program_end.h"
#include "shell/kit/settings_keys.h"
#include "shell/splash.h"
#include "shell/kit/twips.h"
#include "transfer/form2.h"
#include "transfer/next_action.h"

#include "connect/sqlserver_connection.h"

namespace ferrolink {
namespace {

// Text1_GotFocus and its siblings: focusing the box selects its whole text.
// A click that gives the focus would put the caret where it lands, so the
// selection is made again when that click is released.
class SelectAllOnFocus final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return false;
    if (event->type() == QEvent::FocusIn) {
      box->selectAll();
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) pending_ = box;
      else pending_ = nullptr;
    } else if (event->type() == QEvent::MouseButtonRelease && pending_ == box) {
      pending_ = nullptr;
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return false;
  }

 private:
  QLineEdit* pending_ = nullptr;
};

// Text4 has no GotFocus handler: tabbing into it leaves the caret where it
// was, where Qt's own box would select everything.
class CaretKeepingLineEdit final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    const int caret = cursorPosition();
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
      deselect();
      setCursorPosition(caret);
    }
  }
};

QFont ArialBold(double points) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(true);
  return f;
}

// Labels and the check box draw nothing behind their text, so they show the
// white of their frame (or the skin's colour once ApplySkin has run).
void WhiteBackground(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::white);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

Form1::Form1(Env& env) : env_(env) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Ferrolink"));
  buildControls();
  pointer_ = new PointerConvention(env_, this);
  gate_ = new OperationGate(this);
  connectHandlers();
}

Form1::~Form1() = default;

void Form1::buildControls() {
  const QFont field_font = ArialBold(9);
  const QFont button_font = ArialBold(11.25);
  setFont(field_font);
  WhiteBackground(this);
  // One row taller than the original window: the encryption row of Frame1.
  setFixedSize(TwipsToPixels(8040), TwipsToPixels(6285));

  auto label = [&](QWidget* parent, const char* name, const QString& text, double l, double t, double w) {
    auto* lbl = new QLabel(text, parent);
    lbl->setObjectName(QString::fromLatin1(name));
    lbl->setFont(field_font);
    PlaceTwips(lbl, l, t, w, 285);
    return lbl;
  };
  auto box = [&](QWidget* parent, const char* name, double l, double t, double w, bool masked) {
    QLineEdit* b = qstrcmp(name, "Text4") == 0 ? new CaretKeepingLineEdit(parent) : new QLineEdit(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(field_font);
    if (masked) {
      // One "*" per character, whatever bullet the style would draw.
      b->setEchoMode(QLineEdit::Password);
      b->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    PlaceTwips(b, l, t, w, 315);
    return b;
  };
  auto button = [&](QWidget* parent, const char* name, const QString& text, double l, double t, double w,
                    double h) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(button_font);
    b->setAutoDefault(false);
    PlaceTwips(b, l, t, w, h);
    return b;
  };

  // Frame1: the SQL Server login.
  Frame1 = new QGroupBox(QStringLiteral("MS SQL Server Login"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFont(field_font);
  WhiteBackground(Frame1);
  PlaceTwips(Frame1, 120, 60, 7800, 3465);
  Label1 = label(Frame1, "Label1", QStringLiteral("Server:"), 240, 390, 1200);
  Text1 = box(Frame1, "Text1", 1440, 360, 3960, false);
  Label9 = label(Frame1, "Label9", QStringLiteral("Port:"), 5520, 390, 600);
  Text9 = box(Frame1, "Text9", 6120, 360, 1440, false);
  Label2 = label(Frame1, "Label2", QStringLiteral("Username:"), 240, 795, 1200);
  Text2 = box(Frame1, "Text2", 1440, 765, 6120, false);
  Label3 = label(Frame1, "Label3", QStringLiteral("Password:"), 240, 1200, 1200);
  Text3 = box(Frame1, "Text3", 1440, 1170, 6120, true);
  Label4 = label(Frame1, "Label4", QStringLiteral("Database:"), 240, 1605, 1200);
  Text4 = box(Frame1, "Text4", 1440, 1575, 6120, false);
  PushButton3 = button(Frame1, "PushButton3", QStringLiteral("Test Connection"), 240, 2010, 3600, 450);
  PushButton5 = button(Frame1, "PushButton5", QStringLiteral("Help"), 3960, 2010, 3600, 450);
  Check6 = new QCheckBox(QStringLiteral("Local Connection"), Frame1);
  Check6->setObjectName(QStringLiteral("Check6"));
  Check6->setFont(field_font);
  PlaceTwips(Check6, 240, 2580, 3600, 330);
  // The encryption of the SQL Server connection, kept with the other fields.
  Label7 = label(Frame1, "Label7", QStringLiteral("Encrypt:"), 240, 3015, 1200);
  Combo1 = new QComboBox(Frame1);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setFont(field_font);
  Combo1->addItem(QStringLiteral("Off"), QStringLiteral("off"));
  Combo1->addItem(QStringLiteral("Request"), QStringLiteral("request"));
  Combo1->addItem(QStringLiteral("Require"), QStringLiteral("require"));
  Combo1->setCurrentIndex(1);
  Combo1->setToolTip(QStringLiteral(
      "Off: never encrypt. Request: encrypt when the server can. Require: connect only encrypted."));
  PlaceTwips(Combo1, 1440, 2985, 1800, 315);
  Check7 = new QCheckBox(QStringLiteral("Trust server certificate"), Frame1);
  Check7->setObjectName(QStringLiteral("Check7"));
  Check7->setFont(field_font);
  Check7->setChecked(true);
  Check7->setToolTip(QStringLiteral(
      "Ticked: any certificate the server shows is accepted. Clear: it must be signed by an authority this "
      "computer knows and name the server."));
  PlaceTwips(Check7, 3960, 3000, 3600, 330);

  // Frame2: the Access source.
  Frame2 = new QGroupBox(QStringLiteral("Access Database"), this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setFont(field_font);
  WhiteBackground(Frame2);
  PlaceTwips(Frame2, 120, 3585, 7800, 2010);
  Label5 = label(Frame2, "Label5", QStringLiteral("MDB or ACCDB File:"), 240, 330, 3600);
  Text5 = box(Frame2, "Text5", 240, 630, 6780, false);
  PushButton1 = button(Frame2, "PushButton1", QStringLiteral("..."), 7080, 615, 480, 345);
  lblPassword = label(Frame2, "lblPassword", QStringLiteral("Password (if required):"), 240, 1065, 2520);
  Text6 = box(Frame2, "Text6", 2760, 1035, 4800, true);
  PushButton7 = button(Frame2, "PushButton7", QStringLiteral("Load Sample/Example Database"), 240, 1440, 7320, 450);

  PushButton2 = button(this, "PushButton2", QStringLiteral("Next >"), 120, 5685, 7800, 480);

  // Tab order: Text1, Text9, Text2, Text3, Text4, Check6, PushButton5,
  // PushButton3, PushButton2, Text5, Text6, PushButton1, PushButton7, and
  // after them the encryption fields, Combo1 and Check7.
  const QWidget* order[] = {Text1,       Text9,       Text2, Text3, Text4,       Check6,      PushButton5,
                            PushButton3, PushButton2, Text5, Text6, PushButton1, PushButton7, Combo1,
                            Check7};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void Form1::connectHandlers() {
  // TextN_Change: the whole current text under the box's key, every change.
  const std::pair<QLineEdit*, QString> saved_boxes[] = {
      {Text1, keys::kServer},   {Text2, keys::kUser},       {Text3, keys::kPassword},
      {Text4, keys::kDatabase}, {Text5, keys::kAccessFile}, {Text6, keys::kAccessPassword},
      {Text9, keys::kPort}};
  for (const auto& [box, key] : saved_boxes) {
    connect(box, &QLineEdit::textChanged, this, [this, key = key](const QString& text) {
      try {
        SaveSetting(env_, key, text);
      } catch (const std::exception& e) {
        // The change handlers have no error report (a box per keystroke would
        // be worse); the field keeps its text and the failure goes to the log.
        qWarning("Ferrolink: cannot save \"%s\": %s", qUtf8Printable(key), e.what());
      }
    });
  }
  // Check6_Click: "1" ticked, "0" not; also when the program sets the box.
  connect(Check6, &QCheckBox::toggled, this, [this](bool ticked) {
    try {
      SaveSetting(env_, keys::kLocalConnection, ticked ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const std::exception& e) {
      qWarning("Ferrolink: cannot save \"Local Connection\": %s", e.what());
    }
  });
  // Combo1 and Check7 save their choice as the other fields do.
  connect(Combo1, &QComboBox::currentIndexChanged, this, [this] {
    try {
      SaveSetting(env_, keys::kEncrypt, Combo1->currentData().toString());
    } catch (const std::exception& e) {
      qWarning("Ferrolink: cannot save \"Encrypt\": %s", e.what());
    }
  });
  connect(Check7, &QCheckBox::toggled, this, [this](bool ticked) {
    try {
      SaveSetting(env_, keys::kTrustServerCertificate, ticked ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const std::exception& e) {
      qWarning("Ferrolink: cannot save \"Trust Server Certificate\": %s", e.what());
    }
  });
  // TextN_GotFocus: every box but Text4 selects its whole text.
  auto* select_all = new SelectAllOnFocus(this);
  for (QLineEdit* box : {Text1, Text2, Text3, Text5, Text6, Text9}) box->installEventFilter(select_all);

  connect(PushButton1, &QPushButton::clicked, this, [this] { dispatch(&Form1::PushButton1_Click); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { dispatch(&Form1::PushButton2_Click); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { dispatch(&Form1::PushButton3_Click); });
  connect(PushButton5, &QPushButton::clicked, this, [this] { dispatch(&Form1::PushButton5_Click); });
  connect(PushButton7, &QPushButton::clicked, this, [this] { dispatch(&Form1::PushButton7_Click); });
}

void Form1::dispatch(void (Form1::*procedure)()) {
  gate_->run([&] { (this->*procedure)(); });
}

SqlServerLogin Form1::sqlServerLogin() const {
  SqlServerLogin login;
  login.server = Text1->text();
  login.port = Text9->text();
  login.user = Text2->text();
  login.password = Text3->text();
  login.database = Text4->text();
  login.local = Check6->isChecked();
  login.encrypt = Combo1->currentData().toString();
  login.trust_server_certificate = Check7->isChecked();
  return login;
}

AccessSource Form1::accessSource() const { return AccessSource{Text5->text(), Text6->text()}; }

void Form1::RestoreField(QLineEdit* box, const QString& key, const QString& fallback) {
  box->setText(ReadSetting(env_, key, fallback));
}

void Form1::RestoreLocalConnection() {
  Check6->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kLocalConnection, QStringLiteral("0"))));
}

void Form1::RestoreEncryption() {
  const QString level = StoredEncryption(ReadSetting(env_, keys::kEncrypt, QStringLiteral("request")));
  Combo1->setCurrentIndex(Combo1->findData(level));
  Check7->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kTrustServerCertificate, QStringLiteral("1"))));
}

void Form1::PushButton1_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form1.PushButton1_Click"));
  // The dialog is asked afresh each time: no file name, no initial folder;
  // Dialogs::openFile shows it with the read-only box initially ticked.
  QString title, filter, chosen;
  trap.step(100, [&] { chosen.clear(); });
  trap.step(102, [] {});  // flags: explorer style, long names, read-only ticked
  trap.step(104, [&] { title = kBrowseTitle; });
  trap.step(106, [&] { filter = kBrowseFilter; });
  trap.step(108, [&] { chosen = env_.dialogs().openFile(title, filter); });
  if (trap.test(110, [&] { return !chosen.isEmpty(); })) trap.step(112, [&] { Text5->setText(chosen); });
}

void Form1::PushButton2_Click() { NextAction(*this); }

void Form1::PushButton3_Click() {
  TestConnection(env_, *this, this);
}

void Form1::PushButton5_Click() { ConnectionHelp(env_); }

void Form1::PushButton7_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form1.PushButton7_Click"));
  trap.step(100, [&] { Text5->setText(env_.programFolder() + kSampleDatabase); });
}

Form2& Form1::form2() {
  if (!form2_) {
    form2_ = std::make_unique<Form2>(env_, *this, this);
    form2_->Form_Load();
  }
  return *form2_;
}

Splash& Form1::splash() {
  if (!splash_) splash_ = std::make_unique<Splash>(env_);
  return *splash_;
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  EndProgram();
}

}  // namespace ferrolink
