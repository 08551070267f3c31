// A transfer window's parts without the window: the object lists, a progress
// bar and the two customization boxes, over a TestEnv with fake databases.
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

// Builds a transfer's inputs without a window: a TestEnv over fake backends, fixed logins, two
// object lists, and a progress bar and two check boxes parented to a bare widget.
struct TransferFixture {
  TestEnv env{Backends::Fake};
  FixedLoginFields logins{SqlServerLogin{"srv", "1433", "sa", "pw", "db", false},
                          AccessSource{"/tmp/ferrolink-fake.mdb", ""}};
  QWidget window;
  ObjectList list1, list2;
  QProgressBar progress{&window};
  QCheckBox check15{&window}, check16{&window};
  bool translate_queries = true;
  bool keep_keys = true;

  // The check boxes and flags are read at the moment parts() is called, so a test must set them
  // before calling. The progress and customize callbacks capture this, so the returned parts must
  // not outlive the fixture.
  WindowParts parts() {
    WindowParts parts{env, logins, &window, &list1, &list2};
    parts.progress = [this](int percent) { progress.setValue(percent); };
    parts.check15 = check15.isChecked();
    parts.check16 = check16.isChecked();
    parts.translate_queries = translate_queries;
    parts.keep_keys = keep_keys;
    parts.customize = [this](CustomizationHandOver& handover) { ShowForm3(env, logins, handover); };
    return parts;
  }
  static void addSelected(ObjectList& list, const QString& name, const QString& kind = kKindTable) {
    AddSelected(&list, name, kind);
  }
  static QStringList entries(const ObjectList& list) { return Items(&list); }
  static QStringList entries(const QListWidget& list) { return Items(&list); }
};

// Runs `script` on the next Form3 that a transfer shows modally.
inline void OnNextForm3(std::function<void(Form3&)> script) {
  // The Form3 appears inside a modal loop the test cannot reach directly, so a timer polls every 5
  // ms for it. On finding one the timer stops and deletes itself before running the script, which
  // therefore runs once.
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
