// Breakpoints and run control: the slot table, planting and removing the breakpoint word,
// running until a breakpoint, single steps and the command run after every stop.
#pragma once
#include <cstdint>

#include "debugger/debugger.h"

constexpr int UserBreakpoints = 19;  // slots 0..18; slot 19 is never filled
constexpr int GoSlot = 20;           // the temporary stop address of "g" and "p"
constexpr int LaunchEntrySlot = 21;
constexpr int LaunchReturnSlot = 22;
constexpr int LaunchCodeSlot = 23;
constexpr int NextAppSlot = 25;
constexpr int NextAppEntrySlot = 26;
constexpr int LowestFreeUserSlot = -1;
constexpr int AllBreakpoints = -1;

// Sets a slot (or the lowest free user slot) to the address with flags used and enabled.
// Returns the slot; -1 when every user slot is used; -2 when the address is odd or has no
// memory behind it, so no breakpoint word could be planted there.
int SetBreakpoint(Debugger& dbg, uint32_t address, int slot, BreakpointHook hook);
bool ClearBreakpoint(Debugger& dbg, int slot);  // AllBreakpoints: the user slots
bool EnableBreakpoint(Debugger& dbg, int slot, bool on);  // AllBreakpoints: every used slot

// The breakpoint word itself, written into the host memory behind a device address so
// that it works in ROM as in RAM. Addresses without memory behind them are left alone
// (ReadProgramWord then returns false).
bool ReadProgramWord(uint32_t address, uint16_t* word);
void PlantBreakpointWord(uint32_t address);
void RestoreProgramWord(uint32_t address, uint16_t word);

void InsertBreakpoints(Debugger& dbg);
void RemoveBreakpoints(Debugger& dbg);
// At a stop on a planted word: true to run on.
bool CheckBreakpoints(Debugger& dbg, uint32_t pc);

// "g" and "p" over calls: runs (stepping off the current instruction first) until a planted
// word stops the run for good, the stop address is reached, or the CPU stops for another
// reason. Every planted word is removed again whatever ends the run.
void RunUntilBreak(Debugger& dbg, const uint32_t* stop_address);
// "t": one instruction (a breakpoint word of the program is stepped over, not executed).
void StepInstruction(Debugger& dbg);
// Executes the text of _BreakCmd as a command line (not again from within it).
void RunBreakCommand(Debugger& dbg);

// Asks a run of the console to end: the CPU stops and "g", "t" or "p" returns to the
// prompt. Safe to call from a signal handler and from any thread.
void RequestDebuggerBreak();
// True while "g", "t" or "p" runs.
bool DebuggerIsRunning();
// Held by "g", "t" and "p" while they run: older requests are forgotten at the start, and
// their loops end when a request is pending.
struct DebuggerRunScope {
  DebuggerRunScope();
  ~DebuggerRunScope();
  DebuggerRunScope(const DebuggerRunScope&) = delete;
  DebuggerRunScope& operator=(const DebuggerRunScope&) = delete;
};
bool DebuggerBreakPending();
