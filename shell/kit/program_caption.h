// The caption of the connection and transfer windows: the product title,
// and in the demo (`./ferrolink.sh --demo` sets FERROLINK_DEMO) a note that
// its SQL Server is the local stand-in, not a place for real data.
#pragma once

#include <QString>

namespace ferrolink {

QString ProgramCaption();

}  // namespace ferrolink
