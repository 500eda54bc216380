// Tracing of application launches through hooks inside SysAppLaunch of the supported ROM
// build: a line at each launch and return, the application's symbols while it runs, and
// "bp -na" (stop at the first instruction of the next application).
#pragma once
#include "debugger/debugger.h"

constexpr uint32_t LaunchEntryAddress = 0x10C0C2C6;   // frame set up: parameters at A6 + 8
constexpr uint32_t LaunchReturnAddress = 0x10C0C65E;  // returning: result in D0
constexpr uint32_t LaunchCodeAddress = 0x10C0C5B8;    // code start in D6, handle at A2 + 12

// Sets the three launch hook slots (done when the debugger is created).
void InstallLaunchHooks(Debugger& dbg);
bool LaunchHook(Debugger& dbg, int slot);
bool NextAppHook(Debugger& dbg, int slot);
// "bp -na".
void SetNextAppBreakpoint(Debugger& dbg);
