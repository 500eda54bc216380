#include "debugger/headless_debugger.h"

#include "control/emulator.h"
#include "control/headless.h"
#include "debugger/console.h"
#include "debugger/symbols.h"

namespace {

bool StartWithDebugger(const CommandLine& cl) {
  LoadRomSymbolMapIfPresent();
  if (!cl.debug) return true;
  EnterDebugger();
  return false;
}

// Like the window's display timer: a stop of the emulation opens the console. Once the
// console exists it drives the CPU itself, and a stop it caused must not be answered by
// another stop request that could cut short its next run.
void WatchRunState() {
  if (DebuggerStarted()) return;
  int32_t state = EmulatorGetRunState();
  if (state != RunRunning && state != RunReset) EnterDebugger();
}

}  // namespace

void AttachDebuggerToHeadless() {
  HeadlessStart = StartWithDebugger;
  HeadlessPoll = WatchRunState;
  DebuggerEndOfInput = RequestHeadlessExit;
}
