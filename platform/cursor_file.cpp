// Reads .cur files (see cursor_file.h).
#include "platform/cursor_file.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace ferrolink {
namespace {

int Le16(const QByteArray& b, int at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

std::optional<QCursor> LoadCursorFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  file.close();
  // ICONDIR (6 bytes) then the first ICONDIRENTRY (16 bytes). In a cursor
  // file (type 2) the entry's planes/bit-count words are the hot spot.
  if (bytes.size() < 22 || Le16(bytes, 0) != 0) return std::nullopt;
  const int type = Le16(bytes, 2);
  if (type != 1 && type != 2) return std::nullopt;
  int hot_x = -1, hot_y = -1;
  if (type == 2) {
    hot_x = Le16(bytes, 10);
    hot_y = Le16(bytes, 12);
  }
  QImageReader reader(path, type == 2 ? "cur" : "ico");
  QImage image = reader.read();
  if (image.isNull()) {
    // The ico plugin reads both kinds; some builds only register "ico".
    QImageReader fallback(path, "ico");
    image = fallback.read();
  }
  if (image.isNull()) return std::nullopt;
  return QCursor(QPixmap::fromImage(image), hot_x, hot_y);
}

}  // namespace ferrolink
