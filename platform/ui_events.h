// Pending window events and the mouse pointer.
#pragma once

class QWidget;

namespace ferrolink {

class UiEvents {
 public:
  UiEvents() = default;
  UiEvents(const UiEvents&) = delete;
  UiEvents& operator=(const UiEvents&) = delete;
  virtual ~UiEvents() = default;

  // Lets pending window events run (repaints, clicks), then returns.
  virtual void processPendingEvents() = 0;
  // The busy pointer (hourglass) on `window`, or back to its default.
  virtual void setBusy(QWidget* window, bool busy) = 0;
  virtual bool isBusy(QWidget* window) const = 0;
};

}  // namespace ferrolink
