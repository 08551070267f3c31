// Ending the program when the connection or transfer window is closed: every
// window goes away and the event loop is told to finish. An operation that is
// running at that moment (it lets events run, so the close can arrive in the
// middle of it) still runs to its end before the process exits, so no file is
// left half-written.
#pragma once

namespace ferrolink {

// Hides every top-level window and makes the event loop (the running one or
// the next one to start) return at once.
void EndProgram();

// True once EndProgram has been called (main() then skips its event loop).
bool ProgramEndRequested();

// Forgets an earlier EndProgram (tests).
void ResetProgramEnd();

}  // namespace ferrolink
