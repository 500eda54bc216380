#include "host/host_device.h"

#include "control/emulator.h"
#include "hardware/input.h"
#include "host/debugger_console.h"

const HostDevice RealDevice = {PenEvent,  ButtonEvent,         HotSyncButton, InjectKey,
                               ReadLcdFrame, EmulatorGetRunState, EmulatorGo,  EmulatorReset};
HostDevice Device = RealDevice;

void (*EnterDebuggerHook)() = nullptr;
void (*PrepareDebuggerConsole)() = OpenDebuggerConsoleWindow;

void OpenDebugger() {
  if (!EnterDebuggerHook) return;
  if (PrepareDebuggerConsole) PrepareDebuggerConsole();
  EnterDebuggerHook();
}
