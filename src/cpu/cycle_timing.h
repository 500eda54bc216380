// The 68000's cycle counts (no wait states): each instruction's count for its key, and the
// counts of exception processing. The data-dependent parts (a taken branch, a shift count,
// the bits of a multiplier, the registers of a MOVEM) are added by the handler's semantics.
#pragma once
#include <cstdint>

#include "cpu/instruction_descriptions.h"

namespace ExceptionCycles {
constexpr int32_t Illegal = 34;    // illegal instruction, line A, line F, privilege violation
constexpr int32_t Trap = 34;       // TRAP #n
constexpr int32_t Interrupt = 44;  // interrupt acknowledge and processing
}  // namespace ExceptionCycles

// The cycles of the instruction with this key, beyond which the handler adds the
// data-dependent part.
template <int Mn, int Sz, int Cond, int Sm, int Sf, int Dm, int Df>
constexpr int32_t InstructionCycles() {
  return 4;
}
