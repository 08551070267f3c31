// "Next >" (see next_action.h).
#include "transfer/next_action.h"

#include "platform/env.h"
#include "shell/kit/error_report.h"
#include "shell/form1.h"
#include "shell/kit/main_helpers.h"
#include "transfer/form2.h"

#include "connect/access_catalog.h"
#include "connect/sqlserver_catalog.h"

namespace ferrolink {

void NextAction(Form1& form1) {
  Env& env = form1.env();
  ErrorTrap trap(env, QStringLiteral("Form1.PushButton2_Click"));
  trap.step(100, [&] { env.events().setBusy(&form1, true); });
  if (trap.test(102, [&] { return !form1.Text1->text().isEmpty(); }))
    if (trap.test(104, [&] { return CanConnectSqlServer(env, form1); }))
      if (trap.test(106, [&] { return FileExists(form1.Text5->text()); })) {
        trap.step(108, [&] {
          AddTablesToAccessListbox(env, form1, form1.form2().List1, form1.Text5->text());
        });
        trap.step(110, [&] { AddTablesToMSSQLListbox(env, form1, form1.form2().List2); });
        trap.step(112, [&] { form1.form2().show(); });
        trap.step(114, [&] { form1.hide(); });
      }
  trap.step(116, [&] { env.events().setBusy(&form1, false); });
}

}  // namespace ferrolink
