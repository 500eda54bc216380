// Going back in time for the GDB server, over the recorded history (control/history.h):
// "bs" steps back one instruction, "bc" runs back to the latest breakpoint or watch hit
// before the current point, and the monitor commands "history" and "seek N". Called by the
// server thread while the device is stopped and GDB owns it.
#pragma once
#include <functional>
#include <string>

#include "debugger/gdb_protocol.h"

// The stop replies of "bs" and "bc" ("T05replaylog:begin;..." at the start of the history).
// `interrupted` is asked between the stretches a backward search replays; when it says yes
// the search stops where it is, with SIGINT. A step back from the instruction after a
// system call goes back over the whole call to its TRAP, as a step forward takes it as one
// instruction (unless the session steps into traps); its search, interrupted, ends in a step
// back of one instruction.
std::string GdbReverseStep(GdbSession& session, const std::function<bool()>& interrupted);
std::string GdbReverseContinue(GdbSession& session, const std::function<bool()>& interrupted);

// "history" and "seek N": true when `line` was one of them, with its text in *output.
bool GdbHistoryCommand(const std::string& line, std::string* output);
