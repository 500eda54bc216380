// The command line's repeatable runs: --deterministic, --record FILE, --replay FILE and
// --monkey SEED (with --monkey-app NAME), set up before the device first runs and finished
// after it has stopped.
// The window and the headless runner share them.
#pragma once
#include <cstdio>
#include <string>

#include "control/command_line.h"

// After EmulatorInit and --load-state, while the emulation waits. Does nothing unless the
// line asks for a repeatable run. False with the reason (a script refused with its line
// number, a start snapshot refused, a file that cannot be written, an application to
// limit the monkey to that is not installed): the program then ends
// with status 1 before the device runs.
bool StartRepeatableRun(const CommandLine& cl, bool headless, std::string* error);
// Polled while the device runs: reports a fault of the device once on `out` (the monkey
// writes its files then). True when the run is over (the monkey found a fault).
bool RepeatableRunOver(FILE* out);
// True when the run answers the device's own stops itself (RepeatableRunOver reports them
// and the run ends): whatever else watches for stops leaves them to it. Any thread.
bool RepeatableRunTakesStops();
// Before the device is stopped for good: a recording ends at an instruction boundary its
// replay stops at too.
void EndRepeatableRun();
// After the device has stopped for good: writes the --record script, prints the monkey's
// summary. False with the reason when the script could not be written.
bool FinishRepeatableRun(FILE* out, std::string* error);
