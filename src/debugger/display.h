// The register display: "r" and the view shown after every stop.
#pragma once
#include <cstdint>

#include "debugger/debugger.h"

// Prints D0-D7, A0-A7, the T, S, X bits, the N, Z, V, C flags and the interrupt mask, then
// the instruction at the PC; stores the PC in *pc when given.
void ShowRegisters(Debugger& dbg, uint32_t* pc);
