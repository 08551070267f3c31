// Module `Main` helpers (see main_helpers.h).
#include "shell/kit/main_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTime>
#include <QWidget>
#include <cmath>
#include <random>
#include <stdexcept>

#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/kit/maker_addresses.h"

namespace ferrolink {
namespace {

QColor ButtonFaceColor() { return QApplication::style()->standardPalette().color(QPalette::Button); }

void SetBackground(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Catches Qt's "Could not parse ... stylesheet" warnings while it lives;
// other messages go on to the handler that was installed before.
class StyleSheetWarnings {
 public:
  StyleSheetWarnings() {
    caught_ = false;
    previous_ = qInstallMessageHandler(&StyleSheetWarnings::handle);
  }
  ~StyleSheetWarnings() { qInstallMessageHandler(previous_); }
  bool caught() const { return caught_; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("Could not parse")) && message.contains(QLatin1String("stylesheet"))) {
      caught_ = true;
      return;
    }
    if (previous_) previous_(type, context, message);
  }
  static inline bool caught_ = false;
  static inline QtMessageHandler previous_ = nullptr;
};

}  // namespace

void CenterWindow(QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QRect frame = window->frameGeometry();
  const int width = frame.width() > 0 ? frame.width() : window->width();
  const int height = frame.height() > 0 ? frame.height() : window->height();
  window->move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
}

data::Value NullTo(const data::Value& value, const data::Value& fallback) {
  return data::IsNull(value) ? fallback : value;
}

bool FileExists(const QString& path) {
  try {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.lastModified().isValid();
  } catch (...) {
    return false;
  }
}

bool ExecuteSql(data::Connection& connection, const QString& sql) {
  connection.execute(sql.toStdString());
  return true;
}

void MaybeOpenHomePage(Env& env, const std::function<double()>& random) {
  double r;
  if (random) {
    r = random();
  } else {
    std::mt19937 generator(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
  }
  const int x = static_cast<int>(std::floor(r * 100)) + 1;
  if (x == 7 && !Addresses().home_page.isEmpty()) env.shell().open(Addresses().home_page);
}

void ApplyPlainColors(QWidget* window) {
  const QColor face = ButtonFaceColor();
  SetBackground(window, face);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w) ||
        qobject_cast<QLabel*>(w))
      SetBackground(w, face);
  }
}

void ApplySkin(Env& env, QWidget* connection_window) {
  const QString skin = env.programFolder() + QStringLiteral("/x/o.cjs");
  if (!QFileInfo(skin).isFile()) return;
  ApplyPlainColors(connection_window);  // steps 1 and 2
  QFile file(skin);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error("Cannot read the skin file " + skin.toStdString() + ": " +
                             file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  const QString sheet = QString::fromUtf8(bytes);
  if (sheet.toUtf8() != bytes)
    throw std::runtime_error("Cannot load the skin file " + skin.toStdString() + ": it is not UTF-8 text.");
  // Qt only warns about a style sheet it cannot parse; the warning is caught
  // here so that the start-up reports it like any other failing step.
  const QString previous = connection_window->styleSheet();
  StyleSheetWarnings warnings;
  connection_window->setStyleSheet(sheet);
  connection_window->ensurePolished();
  if (warnings.caught()) {
    connection_window->setStyleSheet(previous);
    throw std::runtime_error("Cannot load the skin file " + skin.toStdString() +
                             ": it is not a style sheet Qt can read.");
  }
}

bool InDevelopmentRun() {
  try {
#ifndef NDEBUG
    return true;
#else
    const QByteArray flag = qgetenv("FERROLINK_DEVELOPMENT_RUN");
    return !flag.isEmpty() && flag != "0";
#endif
  } catch (...) {
    return true;
  }
}

}  // namespace ferrolink
