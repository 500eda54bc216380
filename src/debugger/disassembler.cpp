#include "debugger/disassembler.h"

#include "debugger/commands.h"

// The instruction decoding arrives with the CPU's instruction descriptions; until then the
// listing is not available.
void PrepareDisassembler() {}

void Disassemble(Debugger&, const RegisterSnapshot&, uint32_t address, uint32_t* next, uint32_t) {
  if (next) *next = address;
}

uint32_t InstructionLength(uint32_t) { return 2; }

bool ConditionHolds(int condition, const RegisterSnapshot& s) {
  const bool n = s.n, z = s.z, v = s.v, c = s.c;
  switch (condition & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}

void CommandUnassemble(Debugger& dbg, const char* const* words, int count) {
  CommandNotAvailable(dbg, words, count);
}
