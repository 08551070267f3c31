// Loading a Windows cursor file (.cur) as a Qt pointer: the picture through
// Qt's ico image plugin, the hot spot from the file's directory entry.
#pragma once

#include <QCursor>
#include <QString>
#include <optional>

namespace ferrolink {

// The cursor stored in `path`; nothing when the file is missing or is not a
// cursor/icon picture that Qt can read.
std::optional<QCursor> LoadCursorFile(const QString& path);

}  // namespace ferrolink
