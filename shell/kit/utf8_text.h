// Text at the data-access seam: the data-access layer speaks UTF-8 in
// std::string, the windows and procedures speak QString. These two spell the
// crossing so every caller converts the same way.
#pragma once

#include <QString>
#include <string>

namespace ferrolink {

inline std::string Utf8(const QString& text) { return text.toStdString(); }
inline std::string Utf8(const std::string& text) { return text; }
inline QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace ferrolink
