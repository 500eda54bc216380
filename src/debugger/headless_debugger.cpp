#include "debugger/headless_debugger.h"

#include <csignal>

#include "control/emulator.h"
#include "control/headless.h"
#include "debugger/breakpoints.h"
#include "debugger/console.h"

namespace {

// Ctrl-C while the console runs the CPU returns to the prompt; otherwise it ends the
// program as before.
extern "C" void OnInterrupt(int) {
  if (DebuggerIsRunning()) RequestDebuggerBreak();
  else RequestHeadlessExit();
}

bool StartWithDebugger(const CommandLine& cl) {
  std::signal(SIGINT, OnInterrupt);
  if (!cl.debug) return true;
  EnterDebugger();
  return false;
}

}  // namespace

void AttachDebuggerToHeadless() {
  HeadlessStart = StartWithDebugger;
  DebuggerEndOfInput = RequestHeadlessExit;
}
