// Module `IsInstalled`: whether the program can work with Access files here.
//
// The program reaches Access files through its own engine, not through
// Microsoft Access, so the check asks that engine: an Access connection is
// opened on a probe path that does not exist. An engine that answers with
// its own "file not found" is usable; one that cannot be created at all is
// not, and then the user is told.
#pragma once

#include <functional>

namespace ferrolink {

class Env;

inline constexpr const char* kAccessNotInstalledMessage =
    "Access is not installed on this computer. You need to have it installed to use this software.";

// Shows the message (OK only, no icon, title "Ferrolink") when the Access
// engine cannot be used; absorbs every error of the check.
void CheckAccessInstalled(Env& env);

// The probe itself: true when the engine answers.
bool AccessEngineAnswers(Env& env);

}  // namespace ferrolink
