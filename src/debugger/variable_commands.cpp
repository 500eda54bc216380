// "set" (list, set, delete variables; set a register) and "n" (the default number base).
#include "debugger/commands.h"
#include "debugger/evaluator.h"

// The command word counts too: 1 lists, 2 deletes, 3 sets. A name starting with "." is handled as
// a register and never reaches the variables.
void CommandSet(Debugger& dbg, const char* const* words, int count) {
  if (count > 3) {
    DebuggerPrint(dbg, "Error: too many arguments.\n");
    return;
  }
  if (count == 1) {
    // NextVariable takes -1 as "before the first". The loop must stop at the first null, since
    // another call with that cursor fails an assertion.
    int cursor = -1;
    while (const DebuggerVariable* v = NextVariable(dbg, &cursor))
      DebuggerPrint(dbg, "%s = %s\n", v->name.c_str(), v->value.c_str());
    return;
  }
  const char* name = words[1];
  if (name[0] == '.') {
    RegisterSnapshot snapshot;
    uint32_t* reg = LookupRegister(dbg, &snapshot, name);
    if (!reg) {
      DebuggerPrint(dbg, "Error: invalid register \"%s\"\n", name);
      return;
    }
    if (count < 3) {
      // A register always has a value; it can be changed but not deleted.
      DebuggerPrint(dbg, "Error: missing value for register \"%s\"\n", name);
      return;
    }
    SetRegisterFromText(dbg, &snapshot, reg, words[2]);
    return;
  }
  if (count == 3) {
    // An existing name that differs only in letter case is updated and keeps its old spelling.
    SetVariable(dbg, name, words[2]);
    return;
  }
  if (!SetVariable(dbg, name, nullptr))
    DebuggerPrint(dbg, "Error: variable \"%s\" doesn't exist.\n", name);
}

void CommandRadix(Debugger& dbg, const char* const* words, int count) {
  if (count > 2) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  if (count == 1) {
    DebuggerPrint(dbg, "Current default radix is %d\n", dbg.radix);
    return;
  }
  uint32_t value = 0;
  int error = 0;
  Evaluate(dbg, words[1], &value, &error);
  if (error) {
    DebuggerPrint(dbg, "Error: Couldn't evaluate \"%s\"\n", words[1]);
    return;
  }
  // NumberText asserts on any other base, so dbg.radix is stored only after this test, which also
  // makes the cast to int lossless.
  if (!RadixSupported(value)) {
    DebuggerPrint(dbg, "Error: radix %u isn't supported; use #2, #8, #10 or #16\n", value);
    return;
  }
  dbg.radix = int(value);
}
