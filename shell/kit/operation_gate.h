// One operation at a time per window. The program's long operations let
// window events run (repaints, the progress bar) while they work; the gate
// makes sure that a click arriving meanwhile cannot start a second operation
// of the same window, so two operations never interleave. While an operation
// runs, mouse and keyboard input to that window's controls is dropped;
// dialogs that the operation opens are windows of their own and stay usable.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace ferrolink {

// A widget with this property set to true gets its input while an
// operation runs (a "Cancel" button of the operation itself).
inline constexpr char kPassesOperationGate[] = "passesOperationGate";

class OperationGate final : public QObject {
 public:
  explicit OperationGate(QWidget* window);
  ~OperationGate() override;

  // Runs `operation` and returns true, or returns false at once when another
  // operation of the window is running.
  bool run(const std::function<void()>& operation);
  bool running() const { return depth_ > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  int depth_ = 0;
};

}  // namespace ferrolink
