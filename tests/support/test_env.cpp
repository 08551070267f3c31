#include "tests/support/test_env.h"

#include <QCoreApplication>

namespace ferrolink::testing {

void TestEvents::processPendingEvents() {
  ++pumps;
  QCoreApplication::processEvents();
}
void TestEvents::setBusy(QWidget*, bool busy) {
  busy_ = busy;
  busy_changes.push_back(busy);
}
bool TestEvents::isBusy(QWidget*) const { return busy_; }

}  // namespace ferrolink::testing
