// Ending the program (see program_end.h).
#include "shell/kit/program_end.h"

#include <QApplication>
#include <QWidget>

namespace ferrolink {
namespace {
bool g_end_requested = false;
}  // namespace

void EndProgram() {
  if (g_end_requested) return;
  g_end_requested = true;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->hide();
  QCoreApplication::exit(0);
}

bool ProgramEndRequested() { return g_end_requested; }

void ResetProgramEnd() { g_end_requested = false; }

}  // namespace ferrolink
