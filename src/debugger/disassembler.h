// The disassembler: device memory to 68000 instruction lines with symbols, trap names and
// effective-address notes; instruction lengths for stepping over calls.
#pragma once
#include <cstdint>

#include "debugger/debugger.h"

// Builds the decode tables once; called before the console's first prompt.
void PrepareDisassembler();

// Lists `count` instructions from `address` and stores the address after the last one in
// *next (when given).
void Disassemble(Debugger& dbg, const RegisterSnapshot& snapshot, uint32_t address,
                 uint32_t* next, uint32_t count);

// The length in bytes of the instruction at the address (4 for a system trap call, 2 for an
// illegal word).
uint32_t InstructionLength(uint32_t address);

// Whether condition 0..15 (t, f, hi, ls, cc, cs, ne, eq, vc, vs, pl, mi, ge, lt, gt, le)
// holds for the snapshot's flags.
bool ConditionHolds(int condition, const RegisterSnapshot& snapshot);
