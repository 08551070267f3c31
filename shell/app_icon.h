// The application icon, compiled into the program from shell/icons/.
#pragma once

#include <QIcon>

namespace ferrolink {

QIcon ApplicationIcon();

}  // namespace ferrolink
