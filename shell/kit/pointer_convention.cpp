// The pointer convention (see pointer_convention.h).
#include "shell/kit/pointer_convention.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include "platform/cursor_file.h"
#include "platform/env.h"

namespace ferrolink {

PointerConvention::PointerConvention(Env& env, QWidget* window) : QObject(window), env_(env), window_(window) {
  watch(window);
  for (QWidget* w : window->findChildren<QWidget*>()) watch(w);
}

void PointerConvention::watch(QWidget* w) {
  w->setMouseTracking(true);
  w->installEventFilter(this);
}

bool PointerConvention::loadCustomPointer(const QString& path) {
  std::optional<QCursor> cursor = LoadCursorFile(path);
  if (!cursor) return false;
  custom_ = std::move(cursor);
  return true;
}

bool PointerConvention::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && !env_.events().isBusy(window_)) {
      if (qobject_cast<QPushButton*>(w)) {
        // Without a custom pointer the button shows the default arrow.
        if (custom_) window_->setCursor(*custom_);
        else window_->unsetCursor();
      } else {
        window_->unsetCursor();
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ferrolink
