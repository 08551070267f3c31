// The application icon (see app_icon.h).
#include "shell/app_icon.h"

#include <QFile>

namespace ferrolink {

QIcon ApplicationIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (const char* size : {"32", "64", "128", "256"}) {
      const QString path = QStringLiteral(":/ferrolink/icons/ferrolink-%1.png").arg(QLatin1String(size));
      if (QFile::exists(path)) i.addFile(path);
    }
    return i;
  }();
  return icon;
}

}  // namespace ferrolink
