// The transfer window (see form2.h).
#include "transfer/form2.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QShortcut>

#include "platform/env.h"
#include "shell/app_icon.h"
#include "shell/kit/error_report.h"
#include "shell/help_messages.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/operation_gate.h"
#include "shell/kit/pointer_convention.h"
#include "shell/kit/program_caption.h"
#include "shell/kit/program_end.h"
#include "shell/kit/settings_keys.h"
#include "shell/kit/twips.h"
#include "customize/form3.h"
#include "transfer/list_binding.h"
#include "manage/access_management.h"
#include "manage/sqlserver_management.h"
#include "connect/access_catalog.h"
#include "connect/sqlserver_catalog.h"
#include "transfer/access_to_sqlserver.h"
#include "transfer/preflight.h"
#include "transfer/run_log.h"
#include "transfer/sqlserver_to_access.h"
#include "transfer/transfer_support.h"
#include "transfer/verification.h"

namespace ferrolink {
namespace {

const QString kSummaryTitle = QStringLiteral("Transfer summary");

// Top of "< Back" plus its height plus the 580-twip margin.
constexpr double kOuterHeightTwips = 5460 + 405 + 580;

QFont ArialBold(double points) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(true);
  return f;
}

}  // namespace

void SetAllSelected(QListWidget* list, bool selected) {
  const int count = list->count();
  for (int i = 0; i < count; ++i)
    if (QListWidgetItem* item = list->item(i)) item->setSelected(selected);
}

Form2::Form2(Env& env, const LoginFields& logins, QWidget* back_window)
    : env_(env), logins_(logins), back_window_(back_window) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Ferrolink"));
  buildControls();
  mAccessObjects.changed = [this] { ShowInListBox(mAccessObjects, List1); };
  mSqlServerObjects.changed = [this] { ShowInListBox(mSqlServerObjects, List2); };
  pointer_ = new PointerConvention(env_, this);
  gate_ = new OperationGate(this);
  connectHandlers();
}

Form2::~Form2() = default;

void Form2::buildControls() {
  const QFont text_font = ArialBold(9);
  const QFont button_font = ArialBold(9.75);
  setFont(text_font);
  // The design size is the smallest; the window grows from there.
  setMinimumWidth(TwipsToPixels(8040));
  resize(TwipsToPixels(8040), TwipsToPixels(kOuterHeightTwips));

  auto frame = [&](const char* name, const QString& caption, double left) {
    auto* f = new QGroupBox(caption, this);
    f->setObjectName(QString::fromLatin1(name));
    f->setFont(text_font);
    PlaceTwips(f, left, 120, 3840, 4700);
    return f;
  };
  auto list = [&](QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(text_font);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(false);
    PlaceTwips(l, 240, 360, 3330, 1635);
    return l;
  };
  auto button = [&](QWidget* parent, const char* name, const QString& caption, double l, double t, double w,
                    double h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(button_font);
    b->setAutoDefault(false);
    PlaceTwips(b, l, t, w, h);
    return b;
  };
  auto check = [&](QWidget* parent, const char* name) {
    auto* c = new QCheckBox(QStringLiteral("Send with data type customization"), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setFont(text_font);
    PlaceTwips(c, 240, 3100, 3330, 405);
    return c;
  };

  // The caption's doubled ampersand shows as one.
  Frame1 = frame("Frame1", QStringLiteral("Access Tables && Queries"), 120);
  List1 = list(Frame1, "List1");
  PushButton10 = button(Frame1, "PushButton10", QStringLiteral("Select All"), 240, 2100, 1600, 400);
  PushButton11 = button(Frame1, "PushButton11", QStringLiteral("Deselect All"), 1960, 2100, 1600, 400);
  PushButton3 = button(Frame1, "PushButton3", QStringLiteral("Send Table/s To SQL Server"), 240, 2600, 3330, 400);
  Check15 = check(Frame1, "Check15");
  PushButton1 = button(Frame1, "PushButton1", QStringLiteral("Delete Tables / Queries"), 240, 3600, 3330, 400);
  PushButton6 = button(Frame1, "PushButton6", QStringLiteral("Rename Table / Query"), 225, 4100, 3330, 400);
  TranslateQueries = new QCheckBox(QStringLiteral("Translate queries into T-SQL views"), Frame1);
  TranslateQueries->setObjectName(QStringLiteral("TranslateQueries"));
  TranslateQueries->setFont(text_font);
  PlaceTwips(TranslateQueries, 240, 4520, 3330, 270);

  Frame2 = frame("Frame2", QStringLiteral("MS SQL Server Tables"), 4080);
  List2 = list(Frame2, "List2");
  PushButton8 = button(Frame2, "PushButton8", QStringLiteral("Select All"), 240, 2100, 1600, 405);
  PushButton9 = button(Frame2, "PushButton9", QStringLiteral("Deselect All"), 1960, 2100, 1600, 405);
  PushButton4 = button(Frame2, "PushButton4", QStringLiteral("Send Table/s To Access"), 240, 2600, 3330, 400);
  Check16 = check(Frame2, "Check16");
  PushButton5 = button(Frame2, "PushButton5", QStringLiteral("Delete Tables / Views"), 240, 3600, 3330, 400);
  PushButton7 = button(Frame2, "PushButton7", QStringLiteral("Rename Table / View"), 240, 4100, 3330, 400);
  KeepKeys = new QCheckBox(QStringLiteral("Keep keys and indexes"), Frame2);
  KeepKeys->setObjectName(QStringLiteral("KeepKeys"));
  KeepKeys->setFont(text_font);
  PlaceTwips(KeepKeys, 240, 4520, 3330, 270);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  PlaceTwips(ProgressBar1, 120, 4940, 7800, 405);

  PushButton2 = button(this, "PushButton2", QStringLiteral("< Back"), 120, 5460, 3840, 405);
  PushButton12 = button(this, "PushButton12", QStringLiteral("Help"), 4080, 5460, 3840, 405);

  // Shown beside the progress bar only while a transfer runs; the
  // operation gate lets its clicks through.
  CancelButton = button(this, "CancelButton", QStringLiteral("Cancel"), 120 + 7800 - 1200, 4940, 1200, 405);
  CancelButton->setProperty(kPassesOperationGate, true);
  CancelButton->hide();

  for (QListWidget* l : {List1, List2}) {
    auto* refresh = new QAction(QStringLiteral("Refresh"), l);
    connect(refresh, &QAction::triggered, this, [this] { dispatch(&Form2::RefreshLists); });
    l->addAction(refresh);
    l->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  auto* f5 = new QShortcut(QKeySequence::Refresh, this);
  connect(f5, &QShortcut::activated, this, [this] { dispatch(&Form2::RefreshLists); });
}

void Form2::layOut() {
  // Extra room beyond the design size goes to the two lists; the controls
  // under them move down, the wide ones widen with their side.
  if (!CancelButton) return;  // not built yet
  const int dx = std::max(0, width() - TwipsToPixels(8040));
  const int dy = design_height_ > 0 ? std::max(0, height() - design_height_) : 0;
  const int half = dx / 2;
  auto at = [](QWidget* w, double l, double t, double wd, double h, int move_x, int move_y, int grow_w, int grow_h) {
    w->setGeometry(TwipsToPixels(l) + move_x, TwipsToPixels(t) + move_y, TwipsToPixels(wd) + grow_w,
                   TwipsToPixels(h) + grow_h);
  };
  at(Frame1, 120, 120, 3840, 4700, 0, 0, half, dy);
  at(Frame2, 4080, 120, 3840, 4700, half, 0, dx - half, dy);
  for (auto [frame, grow] : {std::pair{Frame1, half}, std::pair{Frame2, dx - half}}) {
    const bool left = frame == Frame1;
    at(left ? List1 : List2, 240, 360, 3330, 1635, 0, 0, grow, dy);
    const double h = left ? 400 : 405;
    at(left ? PushButton10 : PushButton8, 240, 2100, 1600, h, 0, dy, grow / 2, 0);
    at(left ? PushButton11 : PushButton9, 1960, 2100, 1600, h, grow / 2, dy, grow - grow / 2, 0);
    at(left ? PushButton3 : PushButton4, 240, 2600, 3330, 400, 0, dy, grow, 0);
    at(left ? Check15 : Check16, 240, 3100, 3330, 405, 0, dy, grow, 0);
    at(left ? PushButton1 : PushButton5, 240, 3600, 3330, 400, 0, dy, grow, 0);
    at(left ? PushButton6 : PushButton7, left ? 225 : 240, 4100, 3330, 400, 0, dy, grow, 0);
  }
  at(TranslateQueries, 240, 4520, 3330, 270, 0, dy, half, 0);
  const bool cancel = !CancelButton->isHidden();
  at(ProgressBar1, 120, 4940, 7800 - (cancel ? 1320 : 0), 405, 0, dy, dx, 0);
  at(CancelButton, 120 + 7800 - 1200, 4940, 1200, 405, dx, dy, 0, 0);
  at(PushButton2, 120, 5460, 3840, 405, 0, dy, half, 0);
  at(PushButton12, 4080, 5460, 3840, 405, half, dy, dx - half, 0);
}

void Form2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void Form2::connectHandlers() {
  // The option boxes store their state whenever it changes, also when the
  // load sets them, as a click would.
  connect(Check15, &QCheckBox::toggled, this, [this](bool) { Check15_Click(); });
  connect(Check16, &QCheckBox::toggled, this, [this](bool) { Check16_Click(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
  connect(TranslateQueries, &QCheckBox::toggled, this, [this](bool ticked) {
    SaveSetting(env_, keys::kTranslateQueries, ticked ? QStringLiteral("1") : QStringLiteral("0"));
  });
  connect(KeepKeys, &QCheckBox::toggled, this, [this](bool ticked) {
    SaveSetting(env_, keys::kKeepKeys, ticked ? QStringLiteral("1") : QStringLiteral("0"));
  });
  const std::pair<QPushButton*, void (Form2::*)()> buttons[] = {
      {PushButton1, &Form2::PushButton1_Click},   {PushButton2, &Form2::PushButton2_Click},
      {PushButton3, &Form2::PushButton3_Click},   {PushButton4, &Form2::PushButton4_Click},
      {PushButton5, &Form2::PushButton5_Click},   {PushButton6, &Form2::PushButton6_Click},
      {PushButton7, &Form2::PushButton7_Click},   {PushButton8, &Form2::PushButton8_Click},
      {PushButton9, &Form2::PushButton9_Click},   {PushButton10, &Form2::PushButton10_Click},
      {PushButton11, &Form2::PushButton11_Click}, {PushButton12, &Form2::PushButton12_Click}};
  for (const auto& [button, procedure] : buttons)
    connect(button, &QPushButton::clicked, this, [this, procedure = procedure] { dispatch(procedure); });
}

void Form2::dispatch(void (Form2::*procedure)()) {
  gate_->run([&] {
    setControlsEnabled(false);
    struct Enable {
      Form2* form;
      ~Enable() { form->setControlsEnabled(true); }
    } enable{this};
    (this->*procedure)();
  });
}

void Form2::setControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{PushButton1, PushButton2, PushButton3, PushButton4, PushButton5,
                                                    PushButton6, PushButton7, PushButton8, PushButton9, PushButton10,
                                                    PushButton11, PushButton12, Check15, Check16, TranslateQueries})
    w->setEnabled(enabled);
}

WindowParts Form2::parts() {
  ReadListBox(List1, mAccessObjects);
  ReadListBox(List2, mSqlServerObjects);
  WindowParts parts{env_, logins_, this, &mAccessObjects, &mSqlServerObjects};
  parts.progress = [this](int percent) { ProgressBar1->setValue(percent); };
  parts.check15 = Check15->isChecked();
  parts.check16 = Check16->isChecked();
  parts.translate_queries = TranslateQueries->isChecked();
  parts.keep_keys = KeepKeys->isChecked();
  parts.customize = [this](CustomizationHandOver& handover) { ShowForm3(env_, logins_, handover); };
  return parts;
}

void Form2::Form_Load() {
  // The load has no error report of its own; its failures go to the caller
  // ("Next >").
  ApplyPlainColors(this);
  setWindowIcon(ApplicationIcon());
  CenterWindow(this);
  const QString hand = env_.programFolder() + kHandCursorFile;
  if (FileExists(hand)) pointer_->loadCustomPointer(hand);
  setWindowTitle(ProgramCaption());
  Check15->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kDataTypeChange1, QStringLiteral("0"))));
  Check16->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kDataTypeChange2, QStringLiteral("0"))));
  TranslateQueries->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kTranslateQueries, QStringLiteral("1"))));
  KeepKeys->setChecked(StoredBoxTicked(ReadSetting(env_, keys::kKeepKeys, QStringLiteral("1"))));
  applyHeightRule();
}

void Form2::applyHeightRule() {
  // The outer height counts the window frame; the client area gets the rest.
  // That first height is also the smallest.
  const int outer = TwipsToPixels(kOuterHeightTwips);
  const int decoration = isVisible() ? frameGeometry().height() - height() : 0;
  const int top = isVisible() ? frameGeometry().top() : y();
  design_height_ = std::max(1, outer - decoration);
  setMinimumHeight(design_height_);
  resize(width(), design_height_);
  if (isVisible()) move(frameGeometry().left(), top);
  layOut();
}

void Form2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing sets the height; later ones keep the user's size.
  if (!shown_once_) applyHeightRule();
  shown_once_ = true;
}

void Form2::Check15_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.Check15_Click"));
  trap.step(100, [&] {
    SaveSetting(env_, keys::kDataTypeChange1, Check15->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  });
}

void Form2::Check16_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.Check16_Click"));
  trap.step(100, [&] {
    SaveSetting(env_, keys::kDataTypeChange2, Check16->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  });
}

void Form2::PushButton10_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.PushButton10_Click"));
  trap.step(100, [&] { SetAllSelected(List1, true); });
}

void Form2::PushButton11_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.PushButton11_Click"));
  trap.step(100, [&] { SetAllSelected(List1, false); });
}

void Form2::PushButton8_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.PushButton8_Click"));
  trap.step(100, [&] { SetAllSelected(List2, true); });
}

void Form2::PushButton9_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.PushButton9_Click"));
  trap.step(100, [&] { SetAllSelected(List2, false); });
}

void Form2::PushButton2_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form2.PushButton2_Click"));
  trap.step(100, [&] {
    if (back_window_) back_window_->show();
  });
  trap.step(102, [&] { hide(); });
}

void Form2::PushButton3_Click() {
  runTransfer(&SendTablesToSqlServer, QStringLiteral("to SQL Server"), mAccessObjects);
}

void Form2::PushButton4_Click() {
  runTransfer(&SendTablesToAccess, QStringLiteral("to Access"), mSqlServerObjects);
}

void Form2::runTransfer(void (*send)(const WindowParts&), const QString& direction, const ObjectList& source) {
  // Every click is written to the transfer log; a log that cannot be
  // written costs the log, not the transfer.
  RunLog log;
  log.open();
  log.beginRun(QStringLiteral("window: send ") + direction, logins_.sqlServerLogin(), logins_.accessSource());
  LoggedEnv logged(env_, log);
  const WindowParts read = parts();
  WindowParts p{logged, logins_, this, read.list1, read.list2};
  p.progress = read.progress;
  p.check15 = read.check15;
  p.check16 = read.check16;
  p.translate_queries = read.translate_queries;
  p.customize = read.customize;

  int selected = 0;
  for (int i = 0; i < source.count(); ++i) selected += source.isSelected(i);
  const bool from_access = &source == &mAccessObjects;

  // "Cancel" stays live from the pre-flight check to the end of the
  // verification; long single steps run off this thread meanwhile.
  monitor_ = std::make_unique<TransferMonitor>();
  p.monitor = monitor_.get();
  ProgressBar1->setFormat(QString());
  ProgressBar1->setTextVisible(true);
  CancelButton->setEnabled(true);
  CancelButton->show();
  layOut();
  struct EndOfRun {
    Form2* form;
    void operator()() const {
      form->monitor_.reset();
      form->CancelButton->hide();
      form->layOut();
    }
    ~EndOfRun() { (*this)(); }
  } end_of_run{this};

  // Before anything is changed: the values the target types cannot hold.
  // With customization each table is checked after its dialog, against
  // the types chosen there.
  if (selected > 0 && !(from_access ? p.check15 : p.check16) && !preflight(logged, log, from_access, source)) return;

  int64_t selection_rows = -1;
  if (selected > 1)
    WhileResponsive(env_, [&] { selection_rows = CountSelectedRows(logged, logins_, from_access, source); });
  monitor_->beginRun(direction, selected, selection_rows);
  monitor_->onProgress = [this](const ProgressView& v) {
    QString text = ProgressLine(v);
    ProgressBar1->setFormat(text.replace(QLatin1Char('%'), QStringLiteral("%%")));
  };
  monitor_->onTableDone = [&log](const TableReport& t) { log.table(t); };

  send(p);

  monitor_->endRun();
  TransferSummary summary = monitor_->summary();
  // Every table that arrived is compared with its source; "Cancel" skips
  // what is left of it.
  if (!summary.cancelled) {
    ProgressBar1->setFormat(QStringLiteral("Verifying ..."));
    VerifySentTables(logged, logins_, from_access, summary, {}, monitor_->cancelFlag());
  }
  end_of_run();
  log.summary(summary);
  last_summary_ = summary;
  QString last = SummaryText(summary).trimmed().section(QLatin1Char('\n'), -1);
  ProgressBar1->setFormat(last.replace(QLatin1Char('%'), QStringLiteral("%%")));
  ProgressBar1->setTextVisible(!summary.tables.empty());
  if (summary.tables.empty()) return;  // nothing was selected, or the click ended before a table
  // A customization dialog left with Cancel ends the click silently.
  for (const TableReport& t : summary.tables)
    if (t.outcome == TableOutcome::Cancelled && !summary.cancelled) return;
  // The summary stays in the log; the dialog offers to open it.
  const QString text = SummaryText(summary).trimmed();
  if (!log.isOpen()) {
    env_.dialogs().message(text, kSummaryTitle, MessageIcon::None);
  } else if (env_.dialogs().askYesNo(text + QStringLiteral("\r\n\r\nOpen the transfer log?"), kSummaryTitle,
                                     MessageIcon::None)) {
    env_.shell().open(log.path());
  }
}

bool Form2::preflight(Env& logged, RunLog& log, bool from_access, const ObjectList& source) {
  ProgressBar1->setFormat(QStringLiteral("Checking the values against the target types ..."));
  ProgressBar1->setTextVisible(true);
  env_.events().setBusy(this, true);
  PreflightReport report;
  WhileResponsive(env_, [&] { report = CheckSelection(logged, logins_, from_access, source, monitor_->cancelFlag()); });
  env_.events().setBusy(this, false);
  ProgressBar1->setTextVisible(false);
  if (monitor_->cancelRequested()) {
    log.write(QStringLiteral("cancelled during the pre-flight check; nothing was changed"));
    ProgressBar1->setFormat(QStringLiteral("Cancelled during the pre-flight check; nothing was changed"));
    ProgressBar1->setTextVisible(true);
    return false;
  }
  log.write(QStringLiteral("pre-flight check: %1 tables, %2 values the target types cannot hold, %3 s")
                .arg(report.tables_checked)
                .arg(report.offending())
                .arg(report.seconds, 0, 'f', 2));
  if (!report.clean()) log.write(PreflightText(report));
  if (ConfirmPreflight(env_, report)) return true;
  log.write(QStringLiteral("stopped after the pre-flight check; nothing was changed"));
  ProgressBar1->setFormat(QStringLiteral("Stopped after the pre-flight check; nothing was changed"));
  ProgressBar1->setTextVisible(true);
  return false;
}

void Form2::CancelButton_Click() {
  if (monitor_) monitor_->requestCancel();
  CancelButton->setEnabled(false);
}

void Form2::RefreshLists() {
  ErrorTrap trap(env_, QStringLiteral("Form2.RefreshLists"));
  trap.step(100, [&] { env_.events().setBusy(this, true); });
  trap.step(102, [&] {
    AddTablesToAccessListbox(env_, logins_, &mAccessObjects, logins_.accessSource().path);
  });
  trap.step(104, [&] { AddTablesToMSSQLListbox(env_, logins_, &mSqlServerObjects); });
  trap.step(106, [&] { env_.events().setBusy(this, false); });
}

void Form2::PushButton1_Click() {
  DeleteAccessObjects(parts());
}

void Form2::PushButton6_Click() {
  RenameAccessObject(parts());
}

void Form2::PushButton5_Click() {
  DeleteSqlServerObjects(parts());
}

void Form2::PushButton7_Click() {
  RenameSqlServerObject(parts());
}

void Form2::PushButton12_Click() { ContactHelp(env_); }

void Form2::closeEvent(QCloseEvent* event) {
  // Closing during a transfer stops it as "Cancel" does: the table in
  // progress is undone, and the program ends once the step is over.
  if (monitor_) monitor_->requestCancel();
  event->accept();
  EndProgram();
}

}  // namespace ferrolink
