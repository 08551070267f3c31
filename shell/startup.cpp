// The start-up sequence: Form1's load procedure, "Form1.Form_Load". Every
// step runs under the error report and the sequence always goes on, so the
// connection window opens with whatever fields could be restored.
#include <QApplication>
#include <QIcon>
#include <stdexcept>

#include "platform/env.h"
#include "shell/app_icon.h"
#include "shell/kit/error_report.h"
#include "shell/form1.h"
#include "shell/is_installed.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/operation_gate.h"
#include "shell/kit/pointer_convention.h"
#include "shell/kit/program_caption.h"
#include "shell/kit/settings_keys.h"
#include "shell/splash.h"
#include "transfer/next_action.h"

namespace ferrolink {
void Form1::Form_Load() {
  ErrorTrap trap(env_, QStringLiteral("Form1.Form_Load"));
  trap.step(100, [&] { ApplySkin(env_, this); });
  trap.step(102, [&] { CenterWindow(this); });
  trap.step(104, [&] { MaybeOpenHomePage(env_); });
  trap.step(106, [&] { splash().SplashShow(); });
  trap.step(108, [&] {
    setWindowTitle(ProgramCaption());
    setWindowIcon(ApplicationIcon());
  });
  if (trap.test(126, [&] { return FileExists(env_.programFolder() + kHandCursorFile); }))
    trap.step(128, [&] {
      const QString file = env_.programFolder() + kHandCursorFile;
      if (!pointer().loadCustomPointer(file))
        throw std::runtime_error("The pointer file " + file.toStdString() +
                                 " cannot be loaded: it is not a cursor picture.");
    });

  trap.step(130, [&] { RestoreField(Text1, keys::kServer, QString()); });
  trap.step(132, [&] { RestoreField(Text2, keys::kUser, QString()); });
  trap.step(134, [&] { RestoreField(Text3, keys::kPassword, QString()); });
  trap.step(136, [&] { RestoreField(Text4, keys::kDatabase, QString()); });
  trap.step(138, [&] { RestoreField(Text9, keys::kPort, QStringLiteral("1433")); });
  trap.step(140, [&] {
    RestoreLocalConnection();
    RestoreEncryption();  // the connection's options, beside "Local Connection"
  });
  trap.step(142, [&] { RestoreField(Text5, keys::kAccessFile, QString()); });
  trap.step(144, [&] { RestoreField(Text6, keys::kAccessPassword, QString()); });

  // A returning user whose login still works and whose Access file is still
  // there lands in the transfer window at once. Silent otherwise.
  if (trap.test(146, [&] { return !Text1->text().isEmpty(); }))
    if (trap.test(148, [&] { return CanConnectSqlServer(env_, *this); }))
      if (trap.test(150, [&] { return FileExists(Text5->text()); }))
        trap.step(152, [&] { gate().run([&] { PushButton2_Click(); }); });

  trap.step(154, [&] { CheckAccessInstalled(env_); });
}

}  // namespace ferrolink
