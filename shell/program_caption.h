// The caption of the connection and transfer windows: the product title,
// and in the demo (`./ferrolink.sh --demo` sets FERROLINK_DEMO) a note that
// its SQL Server is the local stand-in, not a place for real data.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ferrolink {

inline QString ProgramCaption() {
  const QByteArray demo = qgetenv("FERROLINK_DEMO");
  if (demo.isEmpty() || demo == "0") return QStringLiteral("Ferrolink");
  return QStringLiteral("Ferrolink (demo: local stand-in SQL Server, not for real data)");
}

}  // namespace ferrolink
