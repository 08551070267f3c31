// Ferrolink: copies tables between Microsoft Access and SQL Server.
//
// The process starts by loading the connection window, whose load procedure
// is the start-up sequence; then the window is shown (unless the start-up
// has already handed over to the transfer window) and the event loop runs
// until a window is closed. With --to-sqlserver, --to-access, --list or
// --help on the command line the program runs without windows instead
// (transfer/headless.h).
#include <QApplication>

#include "platform/env.h"
#include "shell/form1.h"
#include "shell/kit/program_end.h"
#include "transfer/form2.h"
#include "transfer/command_line.h"
#include "transfer/headless.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const bool headless = ferrolink::WantsHeadlessRun(arguments);
  // A command-line transfer needs no screen.
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ferrolink"));
  QApplication::setOrganizationName(QStringLiteral("Quarnel"));
  QApplication::setDesktopFileName(QStringLiteral("ferrolink"));
  if (headless) {
    return ferrolink::RunHeadless(QApplication::arguments());
  }
  // Windows hide and show as the user moves between them; only closing the
  // connection or the transfer window ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  ferrolink::Form1 form1(ferrolink::DefaultEnv());
  form1.Form_Load();
  if (ferrolink::ProgramEndRequested()) return 0;
  const ferrolink::Form2* form2 = form1.existingForm2();
  if (!(form2 && form2->isVisible())) form1.show();
  return app.exec();
}
