// The hand pointer "HAND-M.CUR" that the windows show over push buttons,
// drawn here and written as a Windows cursor file (the format the program
// reads beside itself), so that every build ships one.
#pragma once

#include <QByteArray>

namespace ferrolink {

// The bytes of the cursor file: one 32 x 32 picture (32-bit colour with
// its transparency mask), hot spot at the tip of the pointing finger.
QByteArray HandCursorFileBytes();

}  // namespace ferrolink
