// The help messages (see help_messages.h).
#include "shell/help_messages.h"

#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/kit/maker_addresses.h"

namespace ferrolink {

namespace {
const QString kTitle = QStringLiteral("Ferrolink");
}  // namespace

void ConnectionHelp(Env& env) {
  ErrorTrap trap(env, QStringLiteral("Form1.PushButton5_Click"));
  QString cr, cr2, a, b, c, d, e;
  trap.step(100, [&] { cr = QStringLiteral("\r"); });
  trap.step(102, [&] { cr2 = cr + cr; });
  trap.step(104, [&] {
    a = QStringLiteral(
            "If you cannot establish connection to your MS SQL Server database with this program, please go "
            "to: ") +
        cr2;
  });
  // Without a download page the address line is left out.
  trap.step(106, [&] {
    const QString& page = Addresses().client_tool_download;
    b = page.isEmpty() ? QString() : page + cr2;
  });
  trap.step(108, [&] {
    c = QStringLiteral("Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to ");
  });
  trap.step(110, [&] {
    d = QStringLiteral(
        "the same database (with the same login information you are using here). This will determine if ");
  });
  trap.step(112, [&] {
    e = QStringLiteral("the login you are using is correct.") + cr2 +
        QStringLiteral(
            "If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use") +
        cr2 + QStringLiteral("localhost\\SQLEXPRESS") + cr2 + QStringLiteral("for example, for Server.");
  });
  trap.step(114, [&] { env.dialogs().message(a + b + c + d + e, kTitle, MessageIcon::None); });
  if (trap.test(116, [&] { return env.dialogs().askYesNo(kLocalConnectionQuestion, kTitle, MessageIcon::None); }))
    trap.step(118, [&] { env.shell().open(env.programFolder() + kLocalConnectionPicture); });
}

QString ContactHelpText() {
  const QString& page = Addresses().contact_page;
  if (page.isEmpty()) return QStringLiteral("Questions? Please contact Team Quarnel.");
  return QStringLiteral("Questions? Please contact Team Quarnel at ") + page;
}

void ContactHelp(Env& env) {
  ErrorTrap trap(env, QStringLiteral("Form2.PushButton12_Click"), ReportStamp::Undated);
  trap.step(100, [&] { env.dialogs().message(ContactHelpText(), kTitle, MessageIcon::None); });
}

}  // namespace ferrolink
