// One operation at a time per window (see operation_gate.h).
#include "shell/kit/operation_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ferrolink {

OperationGate::OperationGate(QWidget* window) : QObject(window), window_(window) {}

OperationGate::~OperationGate() {
  if (depth_ > 0) QCoreApplication::instance()->removeEventFilter(this);
}

bool OperationGate::run(const std::function<void()>& operation) {
  if (depth_ > 0) return false;
  ++depth_;
  QCoreApplication::instance()->installEventFilter(this);
  struct Release {
    OperationGate* gate;
    ~Release() {
      --gate->depth_;
      QCoreApplication::instance()->removeEventFilter(gate);
    }
  } release{this};
  operation();
  return true;
}

bool OperationGate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride: {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->property(kPassesOperationGate).toBool()) break;
      if (w && (w == window_ || window_->isAncestorOf(w))) return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ferrolink
