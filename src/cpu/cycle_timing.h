// The 68000's cycle counts (no wait states): each instruction's count for its key, and the
// counts of exception processing. The data-dependent parts (a taken branch, a shift count,
// the bits of a multiplier, the registers of a MOVEM) are added by the handler's semantics
// through the functions and constants below, so that every count lives here.
#pragma once
#include <cstdint>

#include "cpu/instruction_descriptions.h"
#include "hardware/hardware.h"

namespace ExceptionCycles {
constexpr int32_t Illegal = 34;    // illegal instruction, line A, line F, privilege violation
constexpr int32_t Trap = 34;       // TRAP #n, and TRAPV when V is set
constexpr int32_t Interrupt = 44;  // interrupt acknowledge and processing
}  // namespace ExceptionCycles

namespace CycleTiming {

// The time to calculate (and, for a source, read) an effective address of mode m: byte
// and word operands, or long ones.
constexpr int32_t AddressCycles(int m, bool long_operand) {
  switch (m) {
    case Aind: case Aipi: case Immd: return long_operand ? 8 : 4;
    case Apdi: return long_operand ? 10 : 6;
    case Ad16: case absw: case PC16: return long_operand ? 12 : 8;
    case Ad8r: case PC8r: return long_operand ? 14 : 10;
    case absl: return long_operand ? 16 : 12;
    default: return 0;  // registers
  }
}

// A destination of MOVE: as a source, but a predecrement costs no more than (An).
constexpr int32_t MoveDestinationCycles(int m, bool long_operand) {
  return AddressCycles(m == Apdi ? Aind : m, long_operand);
}

// The control addressing modes of JMP, JSR, LEA and PEA: (An), d16(An), d8(An,Xn), abs.W,
// abs.L, d16(PC), d8(PC,Xn) by column.
constexpr int32_t ControlCycles(int m, int32_t an, int32_t d16, int32_t d8, int32_t abs_w, int32_t abs_l) {
  switch (m) {
    case Aind: return an;
    case Ad16: case PC16: return d16;
    case Ad8r: case PC8r: return d8;
    case absw: return abs_w;
    default: return abs_l;
  }
}

constexpr bool IsRegister(int m) { return m == Dreg || m == Areg; }

// The data-dependent counts, as totals of the instruction.
constexpr int32_t BranchTaken = 10;           // Bcc taken, BRA, either displacement
constexpr int32_t DecrementBranchTrue = 12;   // DBcc whose condition holds
constexpr int32_t DecrementBranchExpired = 14;  // DBcc whose counter ran out
constexpr int32_t SetTrueRegister = 6;        // Scc Dn whose condition holds
constexpr int32_t Chk = 10;                   // CHK in bounds, beyond the EA
constexpr int32_t ChkTrapAbove = 38;          // CHK of a register above the bound, beyond the EA
constexpr int32_t ChkTrapNegative = 40;       // CHK of a negative register, beyond the EA
constexpr int32_t DivideByZero = 38;          // beyond the EA

// The 1 bits of v, in a few host instructions (no call, whatever the host's instruction set).
constexpr int32_t BitCount(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0Fu;
  return int32_t((v * 0x01010101u) >> 24);
}

// Shifts and rotates of a register: 2 cycles a bit.
constexpr int32_t ShiftCycles(uint32_t count) { return int32_t(count) * 2; }

// MOVEM: 4 cycles a word register, 8 a long one, that is 2 a byte moved.
constexpr int32_t MovemCycles(uint32_t bytes) { return int32_t(bytes) * 2; }

// Beyond 38: 2 cycles for each 1 bit of the multiplier (MULU), or for each change
// between neighbouring bits of the multiplier with a 0 below it (MULS).
constexpr int32_t MultiplyUnsignedCycles(uint32_t source) { return BitCount(source & 0xFFFF) * 2; }
constexpr int32_t MultiplySignedCycles(uint32_t source) {
  return BitCount((source ^ (source << 1)) & 0xFFFF) * 2;
}

// DIVU's whole count beyond the EA, from the steps of its shift-and-subtract loop: an
// overflow found before the loop takes 10; otherwise each of the 15 steps costs more when
// the shifted dividend had no carry, less again when its subtraction goes ahead.
constexpr int32_t DivideUnsignedCycles(uint32_t dividend, uint32_t divisor) {
  divisor &= 0xFFFF;
  if (divisor == 0) return DivideByZero;
  if ((dividend >> 16) >= divisor) return 10;
  // Up to 0x8000 the shifted dividend never carries, so each step costs 2 less 1 when it
  // finds a 1 bit of the quotient (bits 15 to 1).
  if (divisor <= 0x8000) return (38 + 2 * 15 - BitCount(((dividend / divisor) >> 1) & 0x7FFF)) * 2;
  int32_t half_cycles = 38;
  const uint32_t shifted_divisor = divisor << 16;
  for (int i = 0; i < 15; ++i) {
    bool carry = dividend & 0x80000000u;
    dividend <<= 1;
    if (carry) {
      dividend -= shifted_divisor;
    } else {
      half_cycles += 2;
      if (dividend >= shifted_divisor) {
        dividend -= shifted_divisor;
        half_cycles -= 1;
      }
    }
  }
  return half_cycles * 2;
}

// DIVS's whole count beyond the EA: the signs of the operands, an overflow of the
// magnitudes (found before the loop, or at its first step when the quotient's magnitude
// does not fit in 15 bits), and one step more for each 0 among the upper 15 bits of the
// quotient's magnitude.
constexpr int32_t DivideSignedCycles(uint32_t dividend, uint32_t divisor) {
  const int32_t signed_dividend = int32_t(dividend);
  const int32_t signed_divisor = int16_t(divisor);
  if (signed_divisor == 0) return DivideByZero;
  int32_t half_cycles = signed_dividend < 0 ? 7 : 6;
  const uint32_t magnitude = signed_dividend < 0 ? 0u - dividend : dividend;
  const uint32_t divisor_magnitude = uint32_t(signed_divisor < 0 ? -signed_divisor : signed_divisor);
  if ((magnitude >> 16) >= divisor_magnitude) return (half_cycles + 2) * 2;
  const uint32_t quotient = magnitude / divisor_magnitude;
  if (quotient > 0x7FFF) return (half_cycles + 2) * 2;  // found at the first step
  half_cycles += 55;
  if (signed_divisor >= 0) half_cycles += signed_dividend >= 0 ? -1 : 1;
  half_cycles += 15 - BitCount((quotient >> 1) & 0x7FFF);
  return half_cycles * 2;
}

}  // namespace CycleTiming

// The cycles of the instruction with this key, beyond which the handler adds the
// data-dependent part. Where that part may be negative (a Bcc.W not taken is the longer
// way), the count here is the one the handler adjusts.
template <int Mn, int Sz, int Cond, int Sm, int Sf, int Dm, int Df>
constexpr int32_t InstructionCycles() {
  using namespace CycleTiming;
  constexpr bool L = Sz == SizeLong;
  constexpr int32_t Src = AddressCycles(Sm, L);
  constexpr int32_t Dst = AddressCycles(Dm, L);
  // Single-operand forms hold their operand in the source of the key.
  constexpr int32_t SrcWord = AddressCycles(Sm, false);

  if constexpr (Mn == MnMove) {
    if constexpr (Sm == ImmQuick) return 4;  // MOVEQ
    else return 4 + Src + MoveDestinationCycles(Dm, L);
  } else if constexpr (Mn == MnMovea) {
    return 4 + Src;
  } else if constexpr (Mn == MnOr || Mn == MnAnd || Mn == MnEor || Mn == MnAdd || Mn == MnSub) {
    if constexpr (Sm == Immd && Dm == Dreg) return L ? 16 : 8;         // xxxI #,Dn
    else if constexpr (Sm == Immd) return (L ? 20 : 12) + Dst;         // xxxI #,<M>
    else if constexpr (Sm == ImmQuick && Dm == Dreg) return L ? 8 : 4;  // ADDQ, SUBQ
    else if constexpr (Sm == ImmQuick) return (L ? 12 : 8) + Dst;
    else if constexpr (Dm == Dreg) return (L ? (IsRegister(Sm) ? 8 : 6) : 4) + Src;  // <ea>,Dn
    else return (L ? 12 : 8) + Dst;                                    // Dn,<M>
  } else if constexpr (Mn == MnAdda || Mn == MnSuba) {
    // ADDQ, SUBQ to An: the long form 6, as the single-instruction reference vectors
    // have it, where the manual's table gives 8 for both sizes.
    if constexpr (Sm == ImmQuick) return L ? 6 : 8;
    else if constexpr (L) return ((IsRegister(Sm) || Sm == Immd) ? 8 : 6) + Src;
    else return 8 + Src;
  } else if constexpr (Mn == MnCmp) {
    if constexpr (Sm == Immd && Dm == Dreg) return L ? 14 : 8;  // CMPI #,Dn
    else if constexpr (Sm == Immd) return (L ? 12 : 8) + Dst;
    else return (L ? 6 : 4) + Src;
  } else if constexpr (Mn == MnCmpa) {
    return 6 + Src;
  } else if constexpr (Mn == MnCmpm) {
    return L ? 20 : 12;
  } else if constexpr (Mn == MnAddx || Mn == MnSubx) {
    return Sm == Dreg ? (L ? 8 : 4) : (L ? 30 : 18);
  } else if constexpr (Mn == MnAbcd || Mn == MnSbcd) {
    return Sm == Dreg ? 6 : 18;
  } else if constexpr (Mn == MnNeg || Mn == MnNegx || Mn == MnNot || Mn == MnClr) {
    return Sm == Dreg ? (L ? 6 : 4) : (L ? 12 : 8) + Src;
  } else if constexpr (Mn == MnNbcd) {
    return Sm == Dreg ? 6 : 8 + Src;
  } else if constexpr (Mn == MnTst) {
    return 4 + Src;
  } else if constexpr (Mn == MnScc) {
    return Sm == Dreg ? 4 : 8 + SrcWord;
  } else if constexpr (Mn == MnMoveFromSr) {
    return Sm == Dreg ? 6 : 8 + SrcWord;
  } else if constexpr (Mn >= MnAsrMem && Mn <= MnRoxrMem) {
    return 8 + SrcWord;
  } else if constexpr (Mn == MnBtst || Mn == MnBchg || Mn == MnBclr || Mn == MnBset) {
    // Bit number in a register (dynamic) or an immediate word (static); on a register the
    // count here is for bits 0-15, the handler adds 2 for the upper half.
    constexpr bool Static = Sm == ImmWord;
    constexpr int32_t Operand = AddressCycles(Dm, false);
    if constexpr (Mn == MnBtst) {
      if constexpr (Dm == Dreg) return Static ? 10 : 6;
      else if constexpr (Dm == Immd && !Static) return 10;
      else return (Static ? 8 : 4) + Operand;
    } else if constexpr (Dm == Dreg) {
      return (Static ? 10 : 6) + (Mn == MnBclr ? 2 : 0);
    } else {
      return (Static ? 12 : 8) + Operand;
    }
  } else if constexpr (Mn == MnMovepMemToReg || Mn == MnMovepRegToMem) {
    return L ? 24 : 16;
  } else if constexpr (Mn == MnMovemRegToMem) {  // and the bytes moved (MovemCycles)
    return Dm == Apdi ? 8 : ControlCycles(Dm, 8, 12, 14, 12, 16);
  } else if constexpr (Mn == MnMovemMemToReg) {
    return Dm == Aipi ? 12 : ControlCycles(Dm, 12, 16, 18, 16, 20);
  } else if constexpr (Mn == MnLea) {
    return ControlCycles(Sm, 4, 8, 12, 8, 12);
  } else if constexpr (Mn == MnPea) {
    return ControlCycles(Sm, 12, 16, 20, 16, 20);
  } else if constexpr (Mn == MnJmp) {
    return ControlCycles(Sm, 8, 10, 14, 10, 12);
  } else if constexpr (Mn == MnJsr) {
    return ControlCycles(Sm, 16, 18, 22, 18, 20);
  } else if constexpr (Mn == MnSwap || Mn == MnExt) {
    return 4;
  } else if constexpr (Mn == MnExg) {
    return 6;
  } else if constexpr (Mn == MnMulu || Mn == MnMuls) {  // and the multiplier's bits
    return 38 + SrcWord;
  } else if constexpr (Mn == MnDivu || Mn == MnDivs) {
    // The division's own count (DivideUnsignedCycles) is added, less these 4.
    return SrcWord + MinInstructionCycles;
  } else if constexpr (Mn >= MnAsr && Mn <= MnRoxr) {  // and the count
    return L ? 8 : 6;
  } else if constexpr (Mn == MnBcc) {
    // Not taken: 8 with a byte displacement, 12 with a word one; BRA is always taken.
    if constexpr (Cond == 0) return BranchTaken;
    else return Sm == ImmWord ? 12 : 8;
  } else if constexpr (Mn == MnBsr) {
    return 18;
  } else if constexpr (Mn == MnDbcc) {  // the branch back; the other two ways cost more
    return 10;
  } else if constexpr (Mn == MnRts) {
    return 16;
  } else if constexpr (Mn == MnRtr || Mn == MnRte) {
    return 20;
  } else if constexpr (Mn == MnTrap) {
    return ExceptionCycles::Trap;
  } else if constexpr (Mn == MnChk) {  // and the trap
    return Chk + SrcWord;
  } else if constexpr (Mn == MnLink) {
    return 16;
  } else if constexpr (Mn == MnUnlk) {
    return 12;
  } else if constexpr (Mn == MnOrSr || Mn == MnAndSr || Mn == MnEorSr) {
    return 20;
  } else if constexpr (Mn == MnMoveToSr) {
    return 12 + SrcWord;
  } else if constexpr (Mn == MnReset) {
    return 132;
  } else {
    // NOP, TRAPV not taken, MOVE USP, STOP, and RTD (a NOP here).
    return 4;
  }
}
