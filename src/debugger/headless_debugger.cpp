#include "debugger/headless_debugger.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "control/emulator.h"
#include "control/headless.h"
#include "control/repeatable_run.h"
#include "control/serial_link.h"
#include "debugger/breakpoints.h"
#include "debugger/console.h"
#include "debugger/gdb_server.h"

namespace {

// Ctrl-C while the console runs the CPU returns to the prompt; otherwise it ends the
// program as before.
extern "C" void OnInterrupt(int) {
  if (DebuggerIsRunning()) RequestDebuggerBreak();
  else RequestHeadlessExit();
}

bool StartWithDebugger(const CommandLine& cl) {
  std::signal(SIGINT, OnInterrupt);
  if (GdbServerListening()) {
    // The device runs before the server can take it, so that a client attaching at once
    // finds it running and stops it; with --debug it waits for the client instead.
    if (!cl.debug) EmulatorGo();
    GdbServerStart(cl.debug);
    return false;
  }
  if (!cl.debug) return true;
  EnterDebugger();
  return false;
}

// Like the window's display timer: when the emulation stops by itself (a breakpoint word,
// a caught exception, an unfetchable PC) the console opens. Once the console exists it
// drives the CPU itself, and a stop it caused must not be answered by another stop request
// that could cut short its next run. A repeatable run that reports its faults and ends
// takes the stops itself, however the two polls fall.
void WatchRunState() {
  if (DebuggerStarted() || GdbOwnsDevice() || RepeatableRunTakesStops()) return;
  if (EmulatorGetRunState() != RunRunning) EnterDebugger();
}

// The exit save failed: the console, where the user is looking, says so as well.
void ReportSaveFailure(const char* message) {
  if (!DebuggerStarted()) return;
  DebuggerOutput("tandemo: ");
  DebuggerOutput(message);
  DebuggerOutput("\n");
}

}  // namespace

void AttachDebuggerToHeadless() {
  HeadlessSaveFailed = ReportSaveFailure;
  HeadlessStart = StartWithDebugger;
  HeadlessPoll = WatchRunState;
  DebuggerEndOfInput = RequestHeadlessExit;
  GdbKillHook = RequestHeadlessExit;
  HeadlessReleaseDevice = GdbServerRelease;
  HeadlessBeforeStop = EndDebuggerRun;
  SetSerialLinkNotice(DebuggerNotice);
}

bool ListenForGdb(const CommandLine& cl) {
  if (cl.gdb.empty()) return true;
  std::string error;
  if (!GdbServerListen(cl.gdb, &error)) {
    std::fprintf(stderr, "tandemo: %s\n", error.c_str());
    return false;
  }
  std::fprintf(stderr, "tandemo: waiting for GDB on port %u\n", unsigned(GdbServerPort()));
  return true;
}
