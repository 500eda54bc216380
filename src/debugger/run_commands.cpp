// "g", "t", "p" and the breakpoint commands "bp", "bl", "bc", "be", "bd".
#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/breakpoints.h"
#include "debugger/commands.h"
#include "debugger/decode_table.h"
#include "debugger/disassembler.h"
#include "debugger/evaluator.h"
#include "debugger/launch_tracing.h"
#include "debugger/symbols.h"
#include "hardware/host_access.h"

namespace {

// A leading "=start" argument moves the PC; returns the index of the next argument, or -1
// after printing the error.
int TakeStart(Debugger& dbg, const char* const* words, int count) {
  // Without "=start" the ordinary arguments begin right after the command word.
  if (count < 2 || words[1][0] != '=') return 1;
  uint32_t start = 0;
  int error = 0;
  Evaluate(dbg, words[1] + 1, &start, &error);
  if (error) {
    DebuggerPrint(dbg, "Error: invalid start address\n");
    return -1;
  }
  // The registers are read and written back as a set, so that only the PC changes.
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  s.pc = start;
  dbg.set_registers(&s);
  return 2;
}

// Moves the disassembly position to where the CPU now stands.
void AfterRun(Debugger& dbg) {
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  SetNumberVariable(dbg, "_NextDisasm", s.pc);
}

// "t" and "p": count steps, each followed by _BreakCmd.
void StepCommand(Debugger& dbg, const char* const* words, int count, bool over_calls) {
  if (count > 3) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  // This moves the PC before the repeat count is read, so an invalid count still leaves the new PC
  // in place.
  int next = TakeStart(dbg, words, count);
  if (next < 0) return;
  int32_t repeat = 1;
  if (next < count) {
    uint32_t value = 0;
    int error = 0;
    Evaluate(dbg, words[next], &value, &error);
    if (error) {
      DebuggerPrint(dbg, "Error: invalid repeat count\n");
      return;
    }
    // Read as signed: zero or a negative count takes no step.
    repeat = int32_t(value);
  }
  // Lives until the function returns, so the steps and their break commands all fall within one
  // run scope.
  DebuggerRunScope running;
  // A pending break request is tested before each step and ends the remaining repeats.
  for (int32_t i = 0; i < repeat && !DebuggerBreakPending(); ++i) {
    if (over_calls) {
      RegisterSnapshot s{};
      dbg.get_registers(&s);
      // Comes before the first use of the decode functions and the mnemonic table.
      PrepareDisassembler();
      const char* text = MnemonicTable[DecodeOpcode(uint16_t(DeviceGetWord(s.pc))).mnemonic];
      // Calls and traps are recognised by their mnemonic text. They run up to the instruction
      // after them: a four-byte jsr at $1000 runs until $1004. Other instructions are stepped
      // singly, since a branch need not reach the next address.
      if (std::strstr(text, "jsr") || std::strstr(text, "bsr") || std::strstr(text, "trap")) {
        uint32_t after = s.pc + InstructionLength(s.pc);
        RunUntilBreak(dbg, &after);
      } else {
        StepInstruction(dbg);
      }
    } else {
      StepInstruction(dbg);
    }
    AfterRun(dbg);
    RunBreakCommand(dbg);
  }
  // Needed after the loop too: the last _BreakCmd may have changed the PC, and with no repeats the
  // loop never set the position.
  AfterRun(dbg);
}

// "bc", "be", "bd": an id from 0 to 19, or "*".
void SlotCommand(Debugger& dbg, const char* const* words, int count,
                 bool (*apply)(Debugger&, int, bool), bool on) {
  if (count != 2) {
    DebuggerPrint(dbg, "Error: incorrect number of arguments\n");
    return;
  }
  if (std::strcmp(words[1], "*") == 0) {
    apply(dbg, AllBreakpoints, on);
    return;
  }
  // Ids are read in decimal whatever the default base is, as "bl" shows them.
  uint32_t id = 0;
  int error = 0;
  // The base is restored before any return below, so the user's setting survives an error. With
  // base 16 in force, "10" would otherwise mean slot 16.
  const int radix = dbg.radix;
  dbg.radix = 10;
  Evaluate(dbg, words[1], &id, &error);
  dbg.radix = radix;
  // The limit keeps these commands away from the launch hooks in slots 21 to 23.
  if (error || int32_t(id) < 0 || id > 19) {
    DebuggerPrint(dbg, "Error: invalid breakpoint id\n");
    return;
  }
  if (!apply(dbg, int(id), on)) DebuggerPrint(dbg, "Error: no breakpoint id %d\n", int(id));
}

// Gives ClearBreakpoint the signature that SlotCommand expects; the on/off value has no meaning
// for it.
bool Clear(Debugger& dbg, int slot, bool) { return ClearBreakpoint(dbg, slot); }

}  // namespace

void CommandGo(Debugger& dbg, const char* const* words, int count) {
  if (count > 3) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  int next = TakeStart(dbg, words, count);
  if (next < 0) return;
  uint32_t stop = 0;
  // The stop address is the first argument after an optional start: "g =$1000 $1010" starts at
  // $1000 and stops at $1010.
  bool has_stop = next < count;
  if (has_stop) {
    int error = 0;
    Evaluate(dbg, words[next], &stop, &error);
    // Instructions lie at even addresses, so an odd stop could never be reached; an address
    // without memory behind it is refused too.
    if (error || (stop & 1) || !DeviceTranslate(stop)) {
      DebuggerPrint(dbg, "Error: Bad address \"%s\"\n", words[next]);
      return;
    }
  }
  DebuggerRunScope running;
  // A null pointer means that no stop address was given.
  RunUntilBreak(dbg, has_stop ? &stop : nullptr);
  AfterRun(dbg);
  RunBreakCommand(dbg);
}

void CommandTrace(Debugger& dbg, const char* const* words, int count) {
  StepCommand(dbg, words, count, false);
}

void CommandStepOver(Debugger& dbg, const char* const* words, int count) {
  StepCommand(dbg, words, count, true);
}

void CommandBreakpointSet(Debugger& dbg, const char* const* words, int count) {
  uint32_t address = 0;
  // Tested before the argument is evaluated as an address.
  if (count >= 2 && std::strcmp(words[1], "-na") == 0) {
    SetNextAppBreakpoint(dbg);
    return;
  }
  if (!AddressArgumentOrPc(dbg, count >= 2 ? words[1] : nullptr, &address)) return;
  // Negative results are errors: -1 for no free slot, -2 for an address that cannot take a
  // breakpoint.
  int slot = SetBreakpoint(dbg, address, LowestFreeUserSlot, nullptr);
  if (slot == -1) DebuggerPrint(dbg, "Error: breakpoint not set -- all breakpoint slots used up\n");
  else if (slot == -2)
    DebuggerPrint(dbg, "Error: no breakpoint at $%lx: it needs an even address with memory behind it\n",
                  static_cast<unsigned long>(address));
}

void CommandBreakpointList(Debugger& dbg, const char* const*, int count) {
  if (count > 1) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  bool any = false;
  // Lists the same ids that "bc", "be" and "bd" accept, so the hooks in higher slots stay out of
  // sight.
  for (int i = 0; i <= 19; ++i) {
    const BreakpointSlot& s = dbg.breakpoints[i];
    if (!(s.flags & SlotUsed)) continue;
    any = true;
    SymbolAround around;
    std::string place;
    char text[160];
    if (FindSymbolAround(dbg, s.address, &around)) {
      // An address exactly at a symbol shows the bare name, without "+ $0".
      if (around.offset == 0) place = around.name;
      else {
        std::snprintf(text, sizeof text, "%s + $%lx", around.name.c_str(),
                      static_cast<unsigned long>(around.offset));
        place = text;
      }
    } else {
      std::snprintf(text, sizeof text, "$%lx", static_cast<unsigned long>(s.address));
      place = text;
    }
    DebuggerPrint(dbg, "%d %c $%0lx (%s)\n", i, s.flags & SlotEnabled ? 'e' : 'd',
                  static_cast<unsigned long>(s.address), place.c_str());
  }
  if (!any) DebuggerPrint(dbg, "No breakpoints are set.\n");
}

void CommandBreakpointClear(Debugger& dbg, const char* const* words, int count) {
  SlotCommand(dbg, words, count, Clear, false);
}

void CommandBreakpointEnable(Debugger& dbg, const char* const* words, int count) {
  SlotCommand(dbg, words, count, EnableBreakpoint, true);
}

void CommandBreakpointDisable(Debugger& dbg, const char* const* words, int count) {
  SlotCommand(dbg, words, count, EnableBreakpoint, false);
}
