#include "debugger/breakpoints.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "control/emulator.h"
#include "hardware/host_access.h"
#include "hardware/planted_words.h"

namespace {

std::atomic<bool> break_requested{false};
std::atomic<bool> console_running{false};

constexpr uint16_t Active = SlotUsed | SlotEnabled;

bool IsActive(const BreakpointSlot& s) { return (s.flags & Active) == Active; }

uint32_t CurrentPc(Debugger& dbg) {
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  return s.pc;
}

// Runs the CPU by one control operation and waits until it has stopped again.
void StepAndWait() {
  EmulatorStep();
  EmulatorWaitStopped();
}
void GoAndWait() {
  EmulatorGo();
  // A break request made after the caller last looked but before this start had its stop
  // overwritten by the start: stop again so that it is not lost.
  if (break_requested.load()) RunState.store(RunStopped);
  EmulatorWaitStopped();
}

// If the program's own word at the PC is the breakpoint word, moves the PC past it.
bool SkipProgramBreakpointWord(Debugger& dbg) {
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  if ((DeviceGetWord(s.pc) & 0xFFFF) != BreakpointWord) return false;
  s.pc += 2;
  dbg.set_registers(&s);
  return true;
}

}  // namespace

int SetBreakpoint(Debugger& dbg, uint32_t address, int slot, BreakpointHook hook) {
  if ((address & 1) || !DeviceTranslate(address)) return -2;
  if (slot == LowestFreeUserSlot) {
    for (int i = 0; i < UserBreakpoints && slot < 0; ++i)
      if (!(dbg.breakpoints[i].flags & SlotUsed)) slot = i;
    if (slot < 0) return -1;
  }
  if (slot < 0 || slot >= BreakpointSlots) return -1;
  BreakpointSlot& s = dbg.breakpoints[slot];
  s.address = address;
  s.flags = Active;
  s.hook = hook;
  return slot;
}

bool ClearBreakpoint(Debugger& dbg, int slot) {
  if (slot == AllBreakpoints) {
    for (int i = 0; i < UserBreakpoints; ++i) dbg.breakpoints[i].flags = 0;
    return true;
  }
  if (slot < 0 || slot >= BreakpointSlots || !(dbg.breakpoints[slot].flags & SlotUsed)) return false;
  dbg.breakpoints[slot].flags = 0;
  return true;
}

bool EnableBreakpoint(Debugger& dbg, int slot, bool on) {
  auto apply = [on](BreakpointSlot& s) {
    if (on) s.flags |= SlotEnabled;
    else s.flags &= uint16_t(~SlotEnabled);
  };
  if (slot == AllBreakpoints) {
    for (BreakpointSlot& s : dbg.breakpoints)
      if (s.flags & SlotUsed) apply(s);
    return true;
  }
  if (slot < 0 || slot >= BreakpointSlots || !(dbg.breakpoints[slot].flags & SlotUsed)) return false;
  apply(dbg.breakpoints[slot]);
  return true;
}

bool ReadProgramWord(uint32_t address, uint16_t* word) {
  uint16_t* p = DeviceTranslate(address);
  if (p) *word = *p;
  return p != nullptr;
}

void PlantBreakpointWord(uint32_t address) { PlantWord(address, BreakpointWord); }

void RestoreProgramWord(uint32_t address, uint16_t word) { RestorePlantedWord(address, word); }

void InsertBreakpoints(Debugger& dbg) {
  // Save every word before writing any, so two slots at one address both keep the real one.
  for (BreakpointSlot& s : dbg.breakpoints)
    if (IsActive(s)) ReadProgramWord(s.address, &s.saved);
  for (BreakpointSlot& s : dbg.breakpoints)
    if (IsActive(s)) PlantBreakpointWord(s.address);
}

void RemoveBreakpoints(Debugger& dbg) {
  // In reverse order, so that of two slots at one address the first one's word is the last
  // written back (both hold the program's word anyway).
  for (int i = BreakpointSlots - 1; i >= 0; --i) {
    BreakpointSlot& s = dbg.breakpoints[i];
    if (IsActive(s)) RestoreProgramWord(s.address, s.saved);
  }
}

bool CheckBreakpoints(Debugger& dbg, uint32_t pc) {
  bool run_on = true;
  BreakpointSlot& go = dbg.breakpoints[GoSlot];
  if (go.flags & SlotUsed) {
    uint32_t stop = go.address;
    go.flags = 0;
    if (pc == stop) run_on = false;
  }
  for (int i = GoSlot; i < BreakpointSlots; ++i) {
    BreakpointSlot& s = dbg.breakpoints[i];
    if (IsActive(s) && s.address == pc && s.hook && !s.hook(dbg, i)) run_on = false;
  }
  for (int i = 0; i < UserBreakpoints; ++i) {
    if (IsActive(dbg.breakpoints[i]) && dbg.breakpoints[i].address == pc) {
      DebuggerPrint(dbg, "\nBreakpoint %d hit!\n", i);
      run_on = false;
    }
  }
  return run_on;
}

void RunUntilBreak(Debugger& dbg, const uint32_t* stop_address) {
  if (stop_address && SetBreakpoint(dbg, *stop_address, GoSlot, nullptr) < 0)
    return;  // the caller has checked the address; nothing to run to
  SkipProgramBreakpointWord(dbg);
  for (;;) {
    if (break_requested.load()) break;
    StepAndWait();
    if (break_requested.load()) break;
    // A stop of the single step itself (a caught exception) ends the run there.
    if (EmulatorGetRunState() >= RunException) break;
    InsertBreakpoints(dbg);
    GoAndWait();
    uint32_t pc = CurrentPc(dbg);
    uint16_t word = uint16_t(DeviceGetWord(pc));
    RemoveBreakpoints(dbg);
    if (word != BreakpointWord) break;  // a stop request or a caught exception
    // A breakpoint word the program holds itself, where no slot is: end the run there
    // rather than stopping on it again and again.
    bool planted = false;
    for (const BreakpointSlot& s : dbg.breakpoints) planted |= IsActive(s) && s.address == pc;
    if (!planted) break;
    if (!CheckBreakpoints(dbg, pc)) break;
  }
  dbg.breakpoints[GoSlot].flags = 0;  // an unreached stop address is dropped
}

void StepInstruction(Debugger& dbg) {
  if (SkipProgramBreakpointWord(dbg)) return;
  StepAndWait();
  CheckBreakpoints(dbg, CurrentPc(dbg));
}

void RunBreakCommand(Debugger& dbg) {
  if (dbg.running_break_command) return;  // "_BreakCmd = g" must not recurse without end
  const char* command = GetVariable(dbg, "_BreakCmd");
  if (!command) return;
  std::string line = command;
  if (line.size() >= CommandLineSize) line.resize(CommandLineSize - 1);
  dbg.running_break_command = true;
  ExecuteCommandLine(dbg, line.c_str());
  dbg.running_break_command = false;
}

void RequestDebuggerBreak() {
  if (!console_running.load()) return;
  break_requested.store(true);
  RunState.store(RunStopped);
}

bool DebuggerIsRunning() { return console_running.load(); }

DebuggerRunScope::DebuggerRunScope() {
  break_requested.store(false);
  console_running.store(true);
}

DebuggerRunScope::~DebuggerRunScope() {
  console_running.store(false);
  break_requested.store(false);
}

bool DebuggerBreakPending() { return break_requested.load(); }
