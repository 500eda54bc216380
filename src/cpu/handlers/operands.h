// Operands of the handler family: one type per addressing mode, size and register field,
// so a handler forms its operands without any run-time switch on the mode. Registers
// (and quick values) are decoded from the opcode at run time.
#pragma once
#include <cstdint>
#include <type_traits>

#include "cpu/cpu_internal.h"
#include "cpu/instruction_descriptions.h"

namespace ops {

template <int Sz> constexpr uint32_t Bytes = Sz == SizeByte ? 1 : Sz == SizeWord ? 2 : 4;
template <int Sz> constexpr uint32_t Mask = Sz == SizeByte ? 0xFFu : Sz == SizeWord ? 0xFFFFu : 0xFFFFFFFFu;
template <int Sz> constexpr uint32_t Msb = Sz == SizeByte ? 0x80u : Sz == SizeWord ? 0x8000u : 0x80000000u;

template <int Sz> inline uint32_t SignExtend(uint32_t v) {
  if constexpr (Sz == SizeByte) return uint32_t(int32_t(int8_t(v)));
  else if constexpr (Sz == SizeWord) return uint32_t(int32_t(int16_t(v)));
  else return v;
}

// The register number or quick value of a field of the opcode.
template <int F> inline uint32_t FieldValue(uint32_t op) {
  if constexpr (F == FieldLow3) return op & 7;
  else if constexpr (F == FieldHigh3) return (op >> 9) & 7;
  else if constexpr (F == FieldQuick3) return (((op >> 9) - 1) & 7) + 1;
  else if constexpr (F == FieldByte8) return uint32_t(int32_t(int8_t(op)));
  else if constexpr (F == FieldTrap4) return op & 15;
  else return 0;
}

template <int Sz> inline uint32_t ReadSized(uint32_t a) {
  if constexpr (Sz == SizeByte) return ReadByte(a);
  else if constexpr (Sz == SizeWord) return ReadWord(a);
  else return ReadLong(a);
}
template <int Sz> inline void WriteSized(uint32_t a, uint32_t v) {
  if constexpr (Sz == SizeByte) WriteByte(a, v);
  else if constexpr (Sz == SizeWord) WriteWord(a, v);
  else WriteLong(a, v);
}

// Replaces the low byte or word of a data register, or all of it.
template <int Sz> inline void WriteDataRegister(uint32_t r, uint32_t v) {
  uint32_t& d = RegisterFile().d[r];
  d = (d & ~Mask<Sz>) | (v & Mask<Sz>);
}

// Brief extension word: index register (data or address), its size, 8-bit displacement.
inline uint32_t IndexedAddress(uint16_t*& pc, uint32_t base) {
  uint32_t ext = FetchWord(pc);
  uint32_t n = (ext >> 12) & 7;
  uint32_t index = (ext & 0x8000) ? RegisterFile().a[n] : RegisterFile().d[n];
  if (!(ext & 0x800)) index = uint32_t(int32_t(int16_t(index)));
  return base + uint32_t(int32_t(int8_t(ext))) + index;
}

// The address register step of postincrement and predecrement: a byte access through A7
// moves it by 2.
template <int Sz> inline uint32_t Step(uint32_t r) {
  if constexpr (Sz == SizeByte) return r == 7 ? 2 : 1;
  else return Bytes<Sz>;
}

// An operand of mode M and size Sz whose register (or value) is in field F of the opcode.
// Locate(pc) consumes the extension words at the cursor pc and applies any increment or
// decrement; Read() and Write() then access the operand (memory through the located
// address).
template <int M, int Sz, int F>
struct Operand {
  uint32_t reg = 0;
  uint32_t address = 0;
  uint32_t value = 0;  // immediates

  explicit Operand(uint32_t op) : reg(FieldValue<F>(op)) {}

  static constexpr bool IsMemory = M >= Aind && M <= PC8r;

  void Locate(uint16_t*& pc) {
    if constexpr (M == Aind) address = RegisterFile().a[reg];
    else if constexpr (M == Aipi) { address = RegisterFile().a[reg]; RegisterFile().a[reg] += Step<Sz>(reg); }
    else if constexpr (M == Apdi) { RegisterFile().a[reg] -= Step<Sz>(reg); address = RegisterFile().a[reg]; }
    else if constexpr (M == Ad16) address = RegisterFile().a[reg] + uint32_t(int32_t(int16_t(FetchWord(pc))));
    else if constexpr (M == Ad8r) address = IndexedAddress(pc, RegisterFile().a[reg]);
    else if constexpr (M == absw) address = uint32_t(int32_t(int16_t(FetchWord(pc))));
    else if constexpr (M == absl) address = FetchLong(pc);
    else if constexpr (M == PC16) {
      uint32_t here = PcOf(pc);
      address = here + uint32_t(int32_t(int16_t(FetchWord(pc))));
    } else if constexpr (M == PC8r) address = IndexedAddress(pc, PcOf(pc));
    else if constexpr (M == Immd) {
      if constexpr (Sz == SizeLong) value = FetchLong(pc);
      else value = FetchWord(pc) & Mask<Sz>;
    } else if constexpr (M == ImmByte) value = FetchWord(pc) & 0xFF;
    else if constexpr (M == ImmWord) value = FetchWord(pc);
    else if constexpr (M == ImmLong) value = FetchLong(pc);
    else if constexpr (M == ImmQuick) value = reg;
  }

  uint32_t Read() const {
    if constexpr (M == Dreg) return RegisterFile().d[reg] & Mask<Sz>;
    else if constexpr (M == Areg) return RegisterFile().a[reg] & Mask<Sz>;
    else if constexpr (IsMemory) return ReadSized<Sz>(address);
    else return value;
  }

  void Write(uint32_t v) const {
    if constexpr (M == Dreg) WriteDataRegister<Sz>(reg, v);
    else if constexpr (M == Areg) RegisterFile().a[reg] = v;
    else if constexpr (IsMemory) WriteSized<Sz>(address, v);
  }

  // Locate and read in one step (source operands).
  uint32_t Fetch(uint16_t*& pc) {
    Locate(pc);
    return Read();
  }
};

// Flag rules. N and Z are kept as the result (see CpuRegisters); V and C come from the
// host's own flags (HostArithmetic).
template <int Sz> inline void NZFrom(uint32_t r) {
  Regs.flag_nz = int32_t(SignExtend<Sz>(r));
}

template <int Sz> inline void LogicFlags(uint32_t r) {
  NZFrom<Sz>(r);
  Regs.vc_word = 0;
}

template <int Sz> using Unsigned =
    std::conditional_t<Sz == SizeByte, uint8_t, std::conditional_t<Sz == SizeWord, uint16_t, uint32_t>>;
template <int Sz> using Signed = std::make_signed_t<Unsigned<Sz>>;

// d + s or d - s at size Sz, with the carry (borrow) and overflow of that one operation:
// on x86-64 the host instruction gives both at once; elsewhere the overflow builtins.
template <int Sz, bool Subtract>
inline Unsigned<Sz> HostArithmetic(uint32_t d, uint32_t s, uint8_t& carry, uint8_t& overflow) {
  Unsigned<Sz> r = Unsigned<Sz>(d);
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__)
  bool c, v;
  if constexpr (Subtract)
    asm("sub %[s], %[r]" : [r] "+r"(r), "=@ccc"(c), "=@cco"(v) : [s] "r"(Unsigned<Sz>(s)));
  else
    asm("add %[s], %[r]" : [r] "+r"(r), "=@ccc"(c), "=@cco"(v) : [s] "r"(Unsigned<Sz>(s)));
  carry = c;
  overflow = v;
#else
  Signed<Sz> signed_r;
  if constexpr (Subtract) {
    carry = __builtin_sub_overflow(Unsigned<Sz>(d), Unsigned<Sz>(s), &r);
    overflow = __builtin_sub_overflow(Signed<Sz>(d), Signed<Sz>(s), &signed_r);
  } else {
    carry = __builtin_add_overflow(Unsigned<Sz>(d), Unsigned<Sz>(s), &r);
    overflow = __builtin_add_overflow(Signed<Sz>(d), Signed<Sz>(s), &signed_r);
  }
#endif
  return r;
}

template <int Sz> inline uint32_t AddWithFlags(uint32_t d, uint32_t s) {
  Unsigned<Sz> r = HostArithmetic<Sz, false>(d, s, Regs.c, Regs.v);
  Regs.x = Regs.c;
  NZFrom<Sz>(r);
  return r;
}

// The flags of d - s, X aside; returns the difference.
template <int Sz> inline uint32_t CompareFlags(uint32_t d, uint32_t s) {
  Unsigned<Sz> r = HostArithmetic<Sz, true>(d, s, Regs.c, Regs.v);
  NZFrom<Sz>(r);
  return r;
}

template <int Sz> inline uint32_t SubWithFlags(uint32_t d, uint32_t s) {
  uint32_t r = CompareFlags<Sz>(d, s);
  Regs.x = Regs.c;
  return r;
}

}  // namespace ops
