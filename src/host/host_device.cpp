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

bool Send(InputKind kind, int x, int y) { return SendLiveInput({0, kind, x, y}); }

// In a repeatable run the device takes the window's input only while it runs live. A press
// it did not take is lost, as it would be on a device held still; a release of something the
// device has taken is owed instead, and given as soon as the device can take it, so that
// nothing stays pressed there. The window thread's own.
constexpr int Buttons = 8;  // the bits of the device's button port
struct Held {
  bool down = false;  // as the device has taken it
  bool owed = false;  // its release is still to come
  int x = 0, y = 0;   // the pen's, for its release
};
Held pen, buttons[Buttons], hotsync;

// Sends a press, move or release of `held` and keeps what the device has taken.
void SendHeld(Held& held, bool down, InputKind kind, int x, int y) {
  if (Send(kind, x, y)) {
    held.down = down;
    held.owed = false;
  } else if (!down && held.down) {
    held = {true, true, x, y};
  }
}

void GiveOwed(Held& held, InputKind release) {
  if (held.owed) SendHeld(held, false, release, held.x, held.y);
}

}  // namespace

void GiveOwedReleases() {
  GiveOwed(pen, InputKind::PenUp);
  for (Held& b : buttons) GiveOwed(b, InputKind::ButtonUp);
  GiveOwed(hotsync, InputKind::HotSyncUp);
}

void UseRepeatableRunInput() {
  Device.pen = [](int down, int x, int y) {
    static bool was_down = false;  // the window's own
    GiveOwed(pen, InputKind::PenUp);
    SendHeld(pen, down != 0,
             down ? (was_down ? InputKind::PenMove : InputKind::PenDown) : InputKind::PenUp, x, y);
    was_down = down != 0;
  };
  Device.button = [](int down, int index) {
    if (index < 0 || index >= Buttons) return;
    Held& b = buttons[index];
    GiveOwed(b, InputKind::ButtonUp);
    SendHeld(b, down != 0, down ? InputKind::ButtonDown : InputKind::ButtonUp, index, 0);
  };
  Device.hotsync = [](int down) {
    GiveOwed(hotsync, InputKind::HotSyncUp);
    SendHeld(hotsync, down != 0, down ? InputKind::HotSyncDown : InputKind::HotSyncUp, 0, 0);
  };
  Device.inject_key = [](int character) { Send(InputKind::Key, character & 0xFF, 0); };
}
