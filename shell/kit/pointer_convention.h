// The pointer convention shared by the program's windows: pointing at a push
// button shows the window's custom pointer (`HandCursor`, the program
// folder's "/HAND-M.CUR"), pointing at anything else shows the default
// pointer; neither happens while the window shows the busy pointer.
#pragma once

#include <QCursor>
#include <QObject>
#include <optional>

class QWidget;

namespace ferrolink {

class Env;

inline const QString kHandCursorFile = QStringLiteral("/HAND-M.CUR");

// Watches the mouse over `window` and its controls. The custom pointer is
// unset until SetCustomPointer is called; then a push button shows it.
class PointerConvention final : public QObject {
 public:
  PointerConvention(Env& env, QWidget* window);
  // Loads `path` as the window's custom pointer; false (and no change) when
  // it cannot be read.
  bool loadCustomPointer(const QString& path);
  const std::optional<QCursor>& customPointer() const { return custom_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* w);
  Env& env_;
  QWidget* window_;
  std::optional<QCursor> custom_;
};

}  // namespace ferrolink
