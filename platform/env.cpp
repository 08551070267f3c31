// The real platform behind Env: Qt dialogs, QSettings, the desktop's opener,
// the event queue and per-window busy pointers.
#include "platform/env.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QUrl>
#include <QWidget>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/file_filter.h"
#include "platform/qt_events.h"
#include "platform/qt_settings_store.h"

namespace ferrolink {
namespace {

// Dialogs belong to the window the user is working in.
QWidget* DialogParent() {
  QWidget* w = QApplication::activeWindow();
  return (w && w->isVisible()) ? w : nullptr;
}

// The program's messages break lines with CR LF or a bare CR; Qt's labels
// break only at LF.
QString DisplayText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

class QtDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString& title, MessageIcon icon) override {
    QMessageBox box(ToQt(icon), title, DisplayText(text), QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);  // driver texts may hold '<'
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
  bool askYesNo(const QString& text, const QString& title, MessageIcon icon) override {
    QMessageBox box(ToQt(icon), title, DisplayText(text), QMessageBox::Yes | QMessageBox::No, DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
  }
  QString inputBox(const QString& prompt, const QString& title, const QString& default_answer) override {
    return QInputDialog::getText(DialogParent(), title, prompt, QLineEdit::Normal, default_answer);
  }
  QString openFile(const QString& title, const QString& filter) override {
    // Qt's own dialog, so that the "Open as read-only" box can sit in it,
    // initially ticked like the platform dialog the program was made for.
    // No initial folder is set: the dialog opens where it last was.
    QFileDialog dialog(DialogParent(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilters(filter));
    auto* read_only = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
    read_only->setObjectName(QStringLiteral("ReadOnlyBox"));
    read_only->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(read_only, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
  }

 private:
  static QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
      case MessageIcon::Information: return QMessageBox::Information;
      case MessageIcon::Warning: return QMessageBox::Warning;
      case MessageIcon::Critical: return QMessageBox::Critical;
      case MessageIcon::Question: return QMessageBox::Question;
      case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
  }
};

class QtSettingsStore final : public SettingsStore {
 public:
  explicit QtSettingsStore(QString file_path) : file_path_(std::move(file_path)) {}

  QString read(const QString& application, const QString& section, const QString& key,
               const QString& fallback) override {
    std::unique_ptr<QSettings> s = Open(application);
    s->beginGroup(section);
    if (!s->contains(key)) return fallback;
    const QVariant v = s->value(key);
    // A value that someone edited into a list ("a, b") still reads as its text.
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
  }
  void save(const QString& application, const QString& section, const QString& key,
            const QString& value) override {
    std::unique_ptr<QSettings> s = Open(application);
    PrepareFile(s->fileName());
    s->beginGroup(section);
    s->setValue(key, value);
    s->endGroup();
    s->sync();
    if (s->status() != QSettings::NoError)
      throw std::runtime_error("Cannot write the settings file " + s->fileName().toStdString());
    // Rewrites go through a new file; keep it private whatever the umask.
    QFile::setPermissions(s->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

 private:
  std::unique_ptr<QSettings> Open(const QString& application) const {
    if (!file_path_.isEmpty()) return std::make_unique<QSettings>(file_path_, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, application,
                                       QStringLiteral("Ferrolink"));
  }
  // Creates the file empty and private before QSettings first writes to it,
  // so a password is never on disk in a file that others can read.
  static void PrepareFile(const QString& path) {
    QFileInfo info(path);
    if (info.exists()) return;
    QDir().mkpath(info.absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  QString file_path_;
};

class QtShell final : public SystemShell {
 public:
  void open(const QString& target) override {
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    if (!url.isValid()) throw std::runtime_error("Invalid address: " + target.toStdString());
    // openUrl hands the target to the desktop's opener (xdg-open) and does
    // not wait for the application it starts.
    if (!QDesktopServices::openUrl(url))
      throw std::runtime_error("Cannot start the default application for " + target.toStdString());
  }
};

// The busy pointer of one window: the window and every control that has a
// pointer of its own (text boxes, buttons with the hand) show the hourglass;
// their own pointers come back when the window is no longer busy.
class QtEvents final : public UiEvents {
 public:
  void processPendingEvents() override { QCoreApplication::processEvents(); }

  void setBusy(QWidget* window, bool busy) override {
    if (!window) return;
    window = window->window();
    if (busy == isBusy(window)) return;
    window->setProperty(kBusyProperty, busy);
    if (busy) {
      std::vector<Saved> saved;
      for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->testAttribute(Qt::WA_SetCursor)) continue;
        saved.push_back({QPointer<QWidget>(w), w->cursor()});
        w->setCursor(Qt::WaitCursor);
      }
      saved.push_back({QPointer<QWidget>(window), window->cursor(), window->testAttribute(Qt::WA_SetCursor)});
      window->setCursor(Qt::WaitCursor);
      if (!saved_.count(window))
        QObject::connect(window, &QObject::destroyed, [this, window] { saved_.erase(window); });
      saved_[window] = std::move(saved);
    } else {
      auto it = saved_.find(window);
      if (it != saved_.end()) {
        for (const Saved& s : it->second) {
          if (!s.widget) continue;
          if (s.widget == window && !s.had_own) {
            window->unsetCursor();
          } else {
            s.widget->setCursor(s.cursor);
          }
        }
        saved_.erase(it);
      } else {
        window->unsetCursor();
      }
    }
  }
  bool isBusy(QWidget* window) const override {
    return window && window->window()->property(kBusyProperty).toBool();
  }

 private:
  struct Saved {
    QPointer<QWidget> widget;
    QCursor cursor;
    bool had_own = true;
  };
  static constexpr const char* kBusyProperty = "ferrolinkBusy";
  std::map<QWidget*, std::vector<Saved>> saved_;
};

class QtEnv final : public Env {
 public:
  // FERROLINK_SETTINGS_FILE names a settings file of its own (the demo uses
  // one), leaving the user's saved logins untouched.
  QtEnv() : settings_(NewQtSettingsStore(qEnvironmentVariable("FERROLINK_SETTINGS_FILE"))) {}
  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return *settings_; }
  SystemShell& shell() override { return shell_; }
  UiEvents& events() override { return QtWindowEvents(); }
  QString programFolder() override { return QCoreApplication::applicationDirPath(); }

 private:
  QtDialogs dialogs_;
  std::unique_ptr<SettingsStore> settings_;
  QtShell shell_;
};

}  // namespace

std::unique_ptr<SettingsStore> NewQtSettingsStore(const QString& file_path) {
  return std::make_unique<QtSettingsStore>(file_path);
}

UiEvents& QtWindowEvents() {
  static QtEvents events;
  return events;
}

Env& DefaultEnv() {
  static QtEnv env;
  return env;
}

}  // namespace ferrolink
