// The device and emulator operations the window uses, gathered in one table so that the
// window's behaviour can be checked against recording stand-ins. The table starts out
// holding the real operations.
#pragma once
#include <cstdint>

#include "hardware/lcd.h"

class QWidget;

struct HostDevice {
  void (*pen)(int down, int x, int y);
  void (*button)(int down, int index);
  void (*hotsync)(int down);
  void (*inject_key)(int character);
  LcdPicture (*read_frame)(uint8_t frame[LcdFrameBytes]);
  int32_t (*run_state)();
  void (*go)();
  void (*reset)();
};

extern HostDevice Device;
// The real operations, for restoring the table.
extern const HostDevice RealDevice;
// In a repeatable run the pen, buttons, HotSync and keys of the window reach the device only
// on the emulation thread, at the instruction count where they are delivered and recorded
// (input_player.h): this puts those operations in the table.
void UseRepeatableRunInput();
// Gives the device the releases it is owed: of the pen, a button or HotSync let go in the
// window while the device could not take it (held stopped by GDB, or replaying). The
// window's timer calls it; nothing is owed outside a repeatable run.
void GiveOwedReleases();

// Opens the debugger the first time, later stops the emulation and waits until it has
// stopped: the debugger's EnterDebugger once the program is wired up (host/wiring.h),
// a stand-in in tests. Null: no debugger.
extern void (*EnterDebuggerHook)();
// Runs before every entry into the debugger: by default gives the console a window of its
// own when standard input is not a terminal, and shows it again when it was closed. May be
// null.
extern void (*PrepareDebuggerConsole)();
// What the window calls to bring the debugger up (the menu command, the timer, debug at
// start-up).
void OpenDebugger();

// Installing applications; the loader provides these. LoadApplication returns true when the
// file was installed.
bool LoadApplication(QWidget* owner, const char* path);
void LoadOther(QWidget* owner);
