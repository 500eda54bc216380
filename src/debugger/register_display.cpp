// "r": show all registers, the cycle clock and the current instruction, show one register,
// or set one.
#include "debugger/commands.h"
#include "debugger/disassembler.h"
#include "debugger/display.h"
#include "debugger/evaluator.h"

// Shows the state from one register snapshot and hands its PC back through pc, which may be null
// when the caller does not need it.
void ShowRegisters(Debugger& dbg, uint32_t* pc) {
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  for (int i = 0; i < 8; ++i)
    DebuggerPrint(dbg, "d%d: %08lx %s", i, static_cast<unsigned long>(s.d[i]), i == 3 || i == 7 ? "\n" : "");
  for (int i = 0; i < 8; ++i)
    DebuggerPrint(dbg, "a%d: %08lx %s", i, static_cast<unsigned long>(s.a[i]), i == 3 || i == 7 ? "\n" : "");
  DebuggerPrint(dbg, "T=%d S=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", s.t ? 1 : 0, s.s ? 1 : 0,
                s.x ? 1 : 0, s.n ? 1 : 0, s.z ? 1 : 0, s.v ? 1 : 0, s.c ? 1 : 0, int(s.intmask & 7));
  DebuggerPrint(dbg, "cycles: %llu\n", static_cast<unsigned long long>(dbg.cycle_clock()));
  // Disassembles a single instruction, the one at the PC of the snapshot.
  Disassemble(dbg, s, s.pc, nullptr, 1);
  if (pc) *pc = s.pc;
}

void CommandRegisters(Debugger& dbg, const char* const* words, int count) {
  if (count > 3) {
    DebuggerPrint(dbg, "Error: incorrect number of arguments\n");
    return;
  }
  if (count == 1) {
    uint32_t pc = 0;
    ShowRegisters(dbg, &pc);
    // Sets the disassembly position to the current instruction, as the run commands do after a
    // stop. Showing or setting one register leaves it alone.
    SetNumberVariable(dbg, "_NextDisasm", pc);
    return;
  }
  RegisterSnapshot snapshot;
  // The result points to the register's value, or is null for an unknown name. The snapshot goes
  // on to SetRegisterFromText together with this pointer.
  uint32_t* reg = LookupRegister(dbg, &snapshot, words[1]);
  if (!reg) {
    DebuggerPrint(dbg, "Error: invalid register \"%s\"\n", words[1]);
    return;
  }
  if (count == 2) {
    // A leading dot is accepted but not shown: ".d0" prints as "d0".
    const char* name = words[1][0] == '.' ? words[1] + 1 : words[1];
    DebuggerPrint(dbg, "%s = $%08lx\n", name, static_cast<unsigned long>(*reg));
    return;
  }
  SetRegisterFromText(dbg, &snapshot, reg, words[2]);
}
