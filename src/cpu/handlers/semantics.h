// Instruction semantics shared by the handler family: extended and decimal arithmetic,
// negation, shifts and rotates, MOVEM transfers, multiply and divide, with their flags.
#pragma once
#include <bit>
#include <cstdint>

#include "cpu/handlers/operands.h"

namespace ops {

template <int Sz> inline uint32_t AddExtended(uint32_t d, uint32_t s) {
  uint32_t r = (d + s + Regs.x) & Mask<Sz>;
  bool sm = s & Msb<Sz>, dm = d & Msb<Sz>, rm = r & Msb<Sz>;
  SetFlagN(rm);
  if (r != 0) ClearFlagZ();
  Regs.v = (sm && dm && !rm) || (!sm && !dm && rm);
  Regs.c = Regs.x = (sm && dm) || (!rm && (sm || dm));
  return r;
}

template <int Sz> inline uint32_t SubExtended(uint32_t d, uint32_t s) {
  uint32_t r = (d - s - Regs.x) & Mask<Sz>;
  bool sm = s & Msb<Sz>, dm = d & Msb<Sz>, rm = r & Msb<Sz>;
  SetFlagN(rm);
  if (r != 0) ClearFlagZ();
  Regs.v = (!sm && dm && !rm) || (sm && !dm && rm);
  Regs.c = Regs.x = (sm && !dm) || (rm && (sm || !dm));
  return r;
}

template <int Sz> inline uint32_t Negate(uint32_t o) {
  uint32_t r = (0 - o) & Mask<Sz>;
  NZFrom<Sz>(r);
  Regs.v = (o & r & Msb<Sz>) != 0;
  Regs.c = Regs.x = (o & Mask<Sz>) != 0;
  return r;
}

template <int Sz> inline uint32_t NegateExtended(uint32_t o) {
  uint32_t r = (0 - o - Regs.x) & Mask<Sz>;
  bool om = o & Msb<Sz>, rm = r & Msb<Sz>;
  SetFlagN(rm);
  if (r != 0) ClearFlagZ();
  Regs.v = om && rm;
  Regs.c = Regs.x = om || rm;
  return r;
}

// Packed decimal: d + s + X.
inline uint32_t AddDecimal(uint32_t d, uint32_t s) {
  uint32_t lo = (s & 0x0F) + (d & 0x0F) + Regs.x;
  if (lo > 9) lo += 6;
  uint32_t r = (s & 0xF0) + (d & 0xF0) + lo;
  // A carry out of the high digit; with non-decimal digits the sum can reach 0x200, which
  // carries too.
  bool carry = (r & 0x3F0) > 0x90;
  if (carry) r += 0x60;
  bool n = (r & 0x80) != 0;
  Regs.c = Regs.x = carry;
  if (r & 0xFF) ClearFlagZ();
  SetFlagN(n);
  Regs.v = ((s ^ d) & 0x80) && (n != ((d & 0x80) != 0));
  return r & 0xFF;
}

// Packed decimal d - s - X, as the MC68000 computes it: the binary difference, less 6
// when the low digit borrowed and less 0x60 when the whole byte borrowed. For decimal
// digits this is the decimal difference; for other digits it is what the chip gives.
// C = X = a borrow of the byte or of the low-digit correction; Z is cleared when the
// result is not 0. Returns the 16-bit result.
inline uint32_t SubDecimalCore(uint32_t d, uint32_t s) {
  int32_t binary = int32_t(d & 0xFF) - int32_t(s & 0xFF) - int32_t(Regs.x);
  int32_t r = binary;
  if (int32_t(d & 0x0F) - int32_t(s & 0x0F) - int32_t(Regs.x) < 0) r -= 6;
  Regs.c = Regs.x = binary < 0 || r < 0;
  if (binary < 0) r -= 0x60;
  if (r & 0xFF) ClearFlagZ();
  return uint32_t(r) & 0xFFFF;
}

inline uint32_t SubDecimal(uint32_t d, uint32_t s) {
  uint32_t r = SubDecimalCore(d, s);
  bool n = (r & 0x80) != 0;
  SetFlagN(n);
  Regs.v = ((s ^ d) & 0x80) && (n != ((d & 0x80) != 0));
  return r & 0xFF;
}

// NBCD: 0 - o - X; N and V unchanged.
inline uint32_t NegateDecimal(uint32_t o) { return SubDecimalCore(0, o) & 0xFF; }

// Shifts and rotates of a value of size Sz by count (0..63), with the flags.
template <int Mn, int Sz> inline uint32_t Shift(uint32_t v, uint32_t count) {
  constexpr uint32_t bits = Bytes<Sz> * 8;
  constexpr uint64_t mask = Mask<Sz>;
  uint64_t value = v & mask;
  uint64_t r = value;
  Regs.v = 0;
  if (count == 0) {
    Regs.c = (Mn == MnRoxl || Mn == MnRoxr) ? Regs.x : 0;
  } else if constexpr (Mn == MnLsl || Mn == MnAsl) {
    bool carry = count <= bits ? ((value >> (bits - count)) & 1) : 0;
    r = count < bits ? (value << count) & mask : 0;
    Regs.c = Regs.x = carry;
    if constexpr (Mn == MnAsl) {
      if (count >= bits) {
        Regs.v = value != 0;
      } else {
        uint64_t top = ((uint64_t(1) << (count + 1)) - 1) << (bits - count - 1);
        uint64_t t = value & top;
        Regs.v = t != 0 && t != top;
      }
    }
  } else if constexpr (Mn == MnLsr) {
    bool carry = count <= bits ? ((value >> (count - 1)) & 1) : 0;
    r = count < bits ? value >> count : 0;
    Regs.c = Regs.x = carry;
  } else if constexpr (Mn == MnAsr) {
    bool sign = (value >> (bits - 1)) & 1;
    uint64_t extended = sign ? (value | ~mask) : value;
    if (count >= bits) {
      r = sign ? mask : 0;
      Regs.c = Regs.x = sign;
    } else {
      Regs.c = Regs.x = (value >> (count - 1)) & 1;
      r = uint64_t(int64_t(extended) >> count) & mask;
    }
  } else if constexpr (Mn == MnRol) {
    uint32_t k = count % bits;
    r = k ? ((value << k) | (value >> (bits - k))) & mask : value;
    Regs.c = r & 1;
  } else if constexpr (Mn == MnRor) {
    uint32_t k = count % bits;
    r = k ? ((value >> k) | (value << (bits - k))) & mask : value;
    Regs.c = (r >> (bits - 1)) & 1;
  } else if constexpr (Mn == MnRoxl || Mn == MnRoxr) {
    constexpr uint32_t n = bits + 1;
    constexpr uint64_t full = (uint64_t(1) << n) - 1;
    uint64_t w = (uint64_t(Regs.x) << bits) | value;
    uint32_t k = count % n;
    if (k) {
      if constexpr (Mn == MnRoxl) w = ((w << k) | (w >> (n - k))) & full;
      else w = ((w >> k) | (w << (n - k))) & full;
    }
    r = w & mask;
    Regs.c = Regs.x = (w >> bits) & 1;
  }
  NZFrom<Sz>(uint32_t(r));
  return uint32_t(r);
}

// The sixteen registers D0..D7, A0..A7 by number.
inline uint32_t& RegisterByNumber(uint32_t i) { return i < 8 ? RegisterFile().d[i] : RegisterFile().a[i - 8]; }

// MOVEM registers to -(An): mask bit 0 is A7 ... bit 15 is D0. The registers, as they were
// before the instruction (An included), fill the space just below An, D0 lowest; then An
// takes the lowest address. Stored from the top down, A7 first. Returns the bytes stored.
template <int Sz> inline uint32_t MoveRegistersToPredecrement(uint32_t mask, uint32_t an) {
  uint32_t address = RegisterFile().a[an];
  for (uint32_t bits = mask & 0xFFFF; bits; bits &= bits - 1) {
    address -= Bytes<Sz>;
    WriteSized<Sz>(address, RegisterByNumber(15 - uint32_t(std::countr_zero(bits))));
  }
  uint32_t bytes = RegisterFile().a[an] - address;
  RegisterFile().a[an] = address;
  return bytes;
}

// MOVEM registers to memory: mask bit 0 is D0 ... bit 15 is A7, stored upward; returns the
// address after the last transfer.
template <int Sz> inline uint32_t MoveRegistersToMemory(uint32_t mask, uint32_t address) {
  for (uint32_t bits = mask & 0xFFFF; bits; bits &= bits - 1) {
    WriteSized<Sz>(address, RegisterByNumber(uint32_t(std::countr_zero(bits))));
    address += Bytes<Sz>;
  }
  return address;
}

// MOVEM memory to registers, loaded upward (words sign-extended); returns the address
// after the last transfer.
template <int Sz> inline uint32_t MoveMemoryToRegisters(uint32_t mask, uint32_t address) {
  for (uint32_t bits = mask & 0xFFFF; bits; bits &= bits - 1) {
    RegisterByNumber(uint32_t(std::countr_zero(bits))) = SignExtend<Sz>(ReadSized<Sz>(address));
    address += Bytes<Sz>;
  }
  return address;
}

inline void MultiplyUnsigned(uint32_t r, uint32_t s) {
  uint32_t p = (RegisterFile().d[r] & 0xFFFF) * (s & 0xFFFF);
  RegisterFile().d[r] = p;
  LogicFlags<SizeLong>(p);
}

inline void MultiplySigned(uint32_t r, uint32_t s) {
  uint32_t p = uint32_t(int32_t(int16_t(RegisterFile().d[r])) * int32_t(int16_t(s)));
  RegisterFile().d[r] = p;
  LogicFlags<SizeLong>(p);
}

// A zero divisor changes nothing; overflow sets N and V and keeps the rest.
inline void DivideUnsigned(uint32_t r, uint32_t s) {
  s &= 0xFFFF;
  if (s == 0) return;
  uint32_t d = RegisterFile().d[r];
  uint32_t q = d / s, rem = d % s;
  if (q > 0xFFFF) {
    SetFlagN(true);
    SetFlagV(true);
    return;
  }
  RegisterFile().d[r] = (rem << 16) | q;
  LogicFlags<SizeWord>(q);
}

inline void DivideSigned(uint32_t r, uint32_t s) {
  int64_t divisor = int16_t(s);
  if (divisor == 0) return;
  int64_t d = int32_t(RegisterFile().d[r]);
  int64_t q = d / divisor, rem = d % divisor;
  if (q < -32768 || q > 32767) {
    SetFlagN(true);
    SetFlagV(true);
    return;
  }
  RegisterFile().d[r] = (uint32_t(rem & 0xFFFF) << 16) | uint32_t(q & 0xFFFF);
  LogicFlags<SizeWord>(uint32_t(q));
}

}  // namespace ops
