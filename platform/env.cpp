// The real platform behind Env: Qt dialogs, QSettings, the desktop's opener.
// (First cut; the window issue refines dialogs, pointer and settings file mode.)
#include "platform/env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

namespace ferrolink {
namespace {

class QtDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString& title, MessageIcon icon) override {
    QMessageBox box(ToQt(icon), title, text, QMessageBox::Ok);
    box.exec();
  }
  bool askYesNo(const QString& text, const QString& title, MessageIcon icon) override {
    QMessageBox box(ToQt(icon), title, text, QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
  QString inputBox(const QString& prompt, const QString& title, const QString& default_answer) override {
    return QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, default_answer);
  }
  QString openFile(const QString&, const QString&) override { return QString(); }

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
  QString read(const QString& application, const QString& section, const QString& key,
               const QString& fallback) override {
    QSettings s(application, QStringLiteral("Ferrolink"));
    s.beginGroup(section);
    return s.contains(key) ? s.value(key).toString() : fallback;
  }
  void save(const QString& application, const QString& section, const QString& key,
            const QString& value) override {
    QSettings s(application, QStringLiteral("Ferrolink"));
    s.beginGroup(section);
    s.setValue(key, value);
    s.sync();
  }
};

class QtShell final : public SystemShell {
 public:
  void open(const QString& target) override {
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
  }
};

class QtEvents final : public UiEvents {
 public:
  void processPendingEvents() override { QCoreApplication::processEvents(); }
  void setBusy(QWidget*, bool busy) override { busy_ = busy; }
  bool isBusy(QWidget*) const override { return busy_; }

 private:
  bool busy_ = false;
};

class QtEnv final : public Env {
 public:
  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return settings_; }
  SystemShell& shell() override { return shell_; }
  UiEvents& events() override { return events_; }
  QString programFolder() override { return QCoreApplication::applicationDirPath(); }

 private:
  QtDialogs dialogs_;
  QtSettingsStore settings_;
  QtShell shell_;
  QtEvents events_;
};

}  // namespace

Env& DefaultEnv() {
  static QtEnv env;
  return env;
}

}  // namespace ferrolink
