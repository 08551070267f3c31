// `Form3`, the customization dialog (see form3.h): controls, load sequence,
// selection coupling, "Apply", "OK", "Help", "Cancel" and the close check.
#include "customize/form3.h"

#include <QCloseEvent>
#include <QFont>

#include "customize/field_proposals.h"
#include "customize/statement_completion.h"
#include "customize/type_lists.h"
#include "shell/app_icon.h"
#include "shell/kit/error_report.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/pointer_convention.h"
#include "shell/kit/twips.h"
#include "transfer/datatype.h"
#include "shell/kit/sql_text.h"
#include "transfer/temp_names.h"
#include "transfer/transfer_support.h"

namespace ferrolink {

namespace {

const QString kTitle = QStringLiteral("Ferrolink");

void Place(QWidget* w, int left, int top, int width, int height) { PlaceTwips(w, left, top, width, height); }

QFont Arial(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

QPushButton* Button(QWidget* parent, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setFont(Arial(11.25));
  b->setAutoDefault(false);
  return b;
}

QGroupBox* Frame(QWidget* parent, const QString& caption) {
  auto* f = new QGroupBox(caption, parent);
  f->setFont(Arial(9));
  return f;
}

QListWidget* List(QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setFont(Arial(9));
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setSortingEnabled(false);
  return l;
}

}  // namespace

Form3::Form3(Env& env, const LoginFields& logins, QWidget* parent)
    : QDialog(parent), env_(env), logins_(logins) {
  setWindowTitle(QStringLiteral("Data Type Customization Before Transfer"));
  setModal(true);
  setFixedSize(TwipsToPixels(8040), TwipsToPixels(5730));

  PushButton3 = Button(this, QStringLiteral("Help"));
  Place(PushButton3, 120, 120, 7800, 405);
  Frame1 = Frame(this, QStringLiteral("Fields"));
  Place(Frame1, 120, 600, 3840, 3660);
  List1 = List(Frame1);
  Place(List1, 255, 315, 3330, 3210);
  Frame2 = Frame(this, QStringLiteral("Data Type"));
  Place(Frame2, 4080, 600, 3840, 3660);
  List2 = List(Frame2);
  Place(List2, 255, 315, 3330, 3210);
  Frame3 = Frame(this, QStringLiteral("Change Selected Data Type To This"));
  Place(Frame3, 120, 4320, 7800, 810);
  Text1 = new QLineEdit(Frame3);
  Text1->setFont(Arial(9));
  Place(Text1, 240, 300, 5940, 345);
  PushButton1 = Button(Frame3, QStringLiteral("Apply"));
  Place(PushButton1, 6240, 300, 1275, 345);
  PushButton2 = Button(this, QStringLiteral("OK"));
  Place(PushButton2, 120, 5250, 3840, 405);
  PushButton4 = Button(this, QStringLiteral("Cancel"));
  Place(PushButton4, 4080, 5250, 3840, 405);

  pointer_ = new PointerConvention(env_, this);
  connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
  connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
  connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
}

void Form3::showModal() {
  Form_Load();
  exec();
}

void Form3::Form_Load() {
  ApplyPlainColors(this);
  setWindowIcon(ApplicationIcon());
  const QString cursor_file = env_.programFolder() + kHandCursorFile;
  if (FileExists(cursor_file)) pointer_->loadCustomPointer(cursor_file);
  mChanged = false;
  List1->clear();
  List2->clear();
  Text1->clear();
  if (mType == QLatin1String("MSSQL"))
    FillFieldsFromAccess();
  else if (mType == QLatin1String("ACCESS"))
    FillFieldsFromMSSQL();
}

namespace {

// Both field list builders: one row per field, proposed from the field's
// declared type and width (the first row is read only for the fields).
void FillFields(Env& env, const std::string& connection_string, bool set_mode, const QString& source,
                ProposalTarget target, QListWidget* names, QListWidget* types) {
  auto connection = env.newConnection();
  connection->setCursorLocation(data::kCursorClient);
  if (set_mode) connection->setMode(data::kModeReadWrite);
  connection->open(connection_string);
  auto rs = connection->openRecordset(Utf8(QStringLiteral("SELECT top 1 * FROM ") + source),
                                      data::kCursorStatic, data::kLockOptimistic);
  const int count = rs->fieldCount();
  for (int i = 0; i < count; ++i) {
    const data::Field& field = rs->field(i);
    names->addItem(FromUtf8(field.name));
    types->addItem(ProposedType(AdoTypeName(field.type), target, ShapeOf(field)));
  }
  if (rs->state() != data::kStateClosed) rs->close();
  if (connection->state() != data::kStateClosed) connection->close();
}

}  // namespace

void Form3::FillFieldsFromAccess() {
  FillFields(env_, AccessConnectionText(logins_), true, QuoteName(mTableName), ProposalTarget::SqlServer, List1,
             List2);
}

void Form3::FillFieldsFromMSSQL() {
  const AccessTarget file = AccessTargetOfFile(Utf8(logins_.accessSource().path));
  // An object outside dbo is read with its schema.
  const QString source = mSchema.isEmpty() ? QuoteName(mTableName) : QuoteName(mSchema) + '.' + QuoteName(mTableName);
  FillFields(env_, SqlServerConnectionText(logins_), false, source, ProposalTargetFor(file), List1, List2);
}

void Form3::List1_Click() {
  if (List1->count() < 1) return;
  const int row = List1->currentRow();
  if (row < 0 || row >= List2->count()) return;
  List2->setCurrentRow(row);
  Text1->setText(List2->item(row)->text());
}

void Form3::List2_Click() {
  if (List2->count() < 1) return;
  const int row = List2->currentRow();
  if (row < 0 || row >= List1->count()) return;
  List1->setCurrentRow(row);
  Text1->setText(List2->item(row)->text());
}

void Form3::PushButton1_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form3.PushButton1_Click"));
  if (trap.test(100, [&] { return IsValidDataType(Text1->text(), mType); })) {
    // With no row selected there is nothing to replace; the lists stay as they are.
    QListWidgetItem* row = List2->currentItem();
    if (!row || !row->isSelected()) return;
    trap.step(102, [&] { row->setText(Text1->text()); });
    trap.step(104, [&] { mChanged = true; });
  } else {
    trap.step(106, [&] {
      env_.dialogs().message(QStringLiteral("Invalid datatype."), kTitle, MessageIcon::Warning);
    });
  }
}

bool Form3::applyPendingType() {
  QListWidgetItem* row = List2->currentItem();
  const bool selected = row && row->isSelected();
  const QString typed = Text1->text();
  if (selected && typed == row->text()) return true;
  if (!selected) {
    if (typed.trimmed().isEmpty()) return true;
    return env_.dialogs().askYesNo(
        QStringLiteral("The type \"") + typed +
            QStringLiteral("\" has not been applied: no field is selected.\r\nDo you still want to continue without it?"),
        kTitle, MessageIcon::Question);
  }
  if (!IsValidDataType(typed, mType)) {
    env_.dialogs().message(QStringLiteral("Invalid datatype."), kTitle, MessageIcon::Warning);
    return false;
  }
  row->setText(typed);
  return true;
}

void Form3::PushButton2_Click() {
  // A type typed into the box but not applied is applied now, as "Apply"
  // would; OK never drops it without a word.
  if (!applyPendingType()) return;
  ErrorTrap trap(env_, QStringLiteral("Form3.PushButton2_Click"));
  QStringList field_names, column_types;
  for (int i = 0; i < List1->count(); ++i) field_names << List1->item(i)->text();
  for (int i = 0; i < List2->count(); ++i) column_types << List2->item(i)->text();
  CompleteStatement(trap, env_, mType, field_names, column_types, mSQL, mOldFieldNames, mNewFieldNames);
  trap.step(124, [&] { mChanged = false; });
  trap.step(126, [&] { CustomizationCancelled = false; });
  trap.step(128, [&] { accept(); });
}

void Form3::PushButton3_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form3.PushButton3_Click"));
  if (trap.test(100, [&] { return mType == QLatin1String("MSSQL"); })) {
    trap.step(102, [&] { env_.dialogs().message(DataTypeHelpText(mType), kTitle, MessageIcon::None); });
  } else if (trap.test(104, [&] { return mType == QLatin1String("ACCESS"); })) {
    trap.step(106, [&] { env_.dialogs().message(DataTypeHelpText(mType), kTitle, MessageIcon::None); });
  }
}

void Form3::PushButton4_Click() {
  ErrorTrap trap(env_, QStringLiteral("Form3.PushButton4_Click"));
  trap.step(100, [&] { close(); });
}

bool Form3::closeCheckPasses() {
  if (!mChanged) return true;
  return env_.dialogs().askYesNo(
      QStringLiteral("Data type has been change.\r\nDo you still want to exit without changes?"), kTitle,
      MessageIcon::Question);
}

void Form3::done(int result) {
  if (!closeCheckPasses()) return;
  QDialog::done(result);
}

void Form3::closeEvent(QCloseEvent* event) {
  // A hidden dialog (driven by tests without the modal loop) still passes
  // the close check; a shown one goes through done() via reject().
  if (!isVisible()) {
    if (closeCheckPasses()) event->accept();
    else event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ShowForm3(Env& env, const LoginFields& logins, CustomizationHandOver& handover) {
  Form3 form3(env, logins, nullptr);
  form3.mType = handover.mType;
  form3.mSQL = handover.mSQL;
  form3.mOldFieldNames = handover.mOldFieldNames;
  form3.mNewFieldNames = handover.mNewFieldNames;
  form3.mTableName = handover.mTableName;
  form3.mSchema = handover.mSchema;
  form3.showModal();
  handover.mSQL = form3.mSQL;
  handover.mOldFieldNames = form3.mOldFieldNames;
  handover.mNewFieldNames = form3.mNewFieldNames;
}

}  // namespace ferrolink
