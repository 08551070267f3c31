// A transfer window's parts without the window: lists, progress bar and the
// two customization boxes, over a TestEnv with fake databases.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <functional>

#include "shell/kit/object_kinds.h"
#include "customize/form3.h"
#include "shell/kit/window_parts.h"
#include "tests/support/test_env.h"
#include "tests/support/test_kit.h"

namespace ferrolink::testing {

struct TransferFixture {
  TestEnv env{Backends::Fake};
  FixedLoginFields logins{SqlServerLogin{"srv", "1433", "sa", "pw", "db", false},
                          AccessSource{"/tmp/ferrolink-fake.mdb", ""}};
  QWidget window;
  QListWidget list1{&window}, list2{&window};
  QProgressBar progress{&window};
  QCheckBox check15{&window}, check16{&window};

  TransferFixture() {
    list1.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list2.setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  WindowParts parts() {
    WindowParts parts{env, logins, &window, &list1, &list2, &progress, &check15, &check16};
    parts.customize = [this](CustomizationHandOver& handover) { ShowForm3(env, logins, handover); };
    return parts;
  }
  static void addSelected(QListWidget& list, const QString& name, const QString& kind = kKindTable) {
    AddSelected(&list, name, kind);
  }
  static QStringList entries(const QListWidget& list) { return Items(&list); }
};

// Runs `script` on the next Form3 that a transfer shows modally.
inline void OnNextForm3(std::function<void(Form3&)> script) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, script] {
    if (auto* form = dynamic_cast<Form3*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      script(*form);
    }
  });
  timer->start();
}

}  // namespace ferrolink::testing
