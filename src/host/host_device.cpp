#include "host/host_device.h"

#include "control/emulator.h"
#include "control/input_player.h"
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

namespace {

void Send(InputKind kind, int x, int y) { SendLiveInput({0, kind, x, y}); }

}  // namespace

void UseRepeatableRunInput() {
  Device.pen = [](int down, int x, int y) {
    static bool was_down = false;  // the window thread's own
    Send(down ? (was_down ? InputKind::PenMove : InputKind::PenDown) : InputKind::PenUp, x, y);
    was_down = down != 0;
  };
  Device.button = [](int down, int index) {
    Send(down ? InputKind::ButtonDown : InputKind::ButtonUp, index, 0);
  };
  Device.hotsync = [](int down) { Send(down ? InputKind::HotSyncDown : InputKind::HotSyncUp, 0, 0); };
  Device.inject_key = [](int character) { Send(InputKind::Key, character & 0xFF, 0); };
}
