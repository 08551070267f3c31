// ferrolink-program-files: writes the files the build puts beside the
// program that are made rather than kept in the repository — the hand
// pointer and the connection help's picture:
//
//   ferrolink-program-files --hand-cursor FILE --help-picture FILE
//
// Runs without a screen (offscreen windows). Its settings go to a file of
// its own beside the picture, never into the user's.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "hand_cursor.h"
#include "help_picture.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QString cursor_path, picture_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray option(argv[i]);
    if (option == "--hand-cursor") cursor_path = QString::fromLocal8Bit(argv[i + 1]);
    else if (option == "--help-picture") picture_path = QString::fromLocal8Bit(argv[i + 1]);
  }
  if (cursor_path.isEmpty() || picture_path.isEmpty()) {
    std::fprintf(stderr, "usage: ferrolink-program-files --hand-cursor FILE --help-picture FILE\n");
    return 2;
  }
  const QString settings = QFileInfo(picture_path).absolutePath() + QStringLiteral("/program-files-settings.conf");
  qputenv("FERROLINK_SETTINGS_FILE", settings.toLocal8Bit());
  QApplication app(argc, argv);
  try {
    QFile cursor(cursor_path);
    if (!cursor.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        cursor.write(ferrolink::HandCursorFileBytes()) < 0 || !cursor.flush())
      throw std::runtime_error("cannot write " + cursor_path.toStdString());
    cursor.close();
    ferrolink::WriteLocalConnectionPicture(ferrolink::DefaultEnv(), picture_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ferrolink-program-files: %s\n", e.what());
    return 1;
  }
  QFile::remove(settings);
  return 0;
}
