// The windows' caption (see program_caption.h).
#include "shell/kit/program_caption.h"

#include <QByteArray>
#include <QtGlobal>

namespace ferrolink {

QString ProgramCaption() {
  const QByteArray demo = qgetenv("FERROLINK_DEMO");
  if (demo.isEmpty() || demo == "0") return QStringLiteral("Ferrolink");
  return QStringLiteral("Ferrolink (demo: local stand-in SQL Server, not for real data)");
}

}  // namespace ferrolink
