// What the instruction handlers share with the run loop: operand memory access, the
// instruction stream, flag helpers and the hardware operations the CPU calls on its cold
// paths. Internal to the CPU core.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"

// An opcode handler runs the instruction whose first word is `start` (its opcode word
// `opcode`; the handler itself sets the PC pointer past it) and, during a chained run, the
// instructions after it (see NextInstruction); it returns the first word of the last one
// it ran.
using OpcodeHandler = uint16_t* (*)(uint32_t opcode, uint16_t* start);

// ---- Device memory (no alignment check). RAM and ROM are reached directly through the
// Direct spans of memory.h; the rest of the map, ROM writes and the long accesses the spans
// leave out go through the far functions, that is through the BankTable.
//
// Device words are host words, so on this little-endian host device byte address a is
// host byte a ^ 1 of its block, and a long at an even or odd offset is the 32-bit host
// value at its first word with the halves swapped.
static_assert(std::endian::native == std::endian::little, "the direct path assumes a little-endian host");

uint32_t ReadByteFar(uint32_t a);
uint32_t ReadWordFar(uint32_t a);
uint32_t ReadLongFar(uint32_t a);
void WriteByteFar(uint32_t a, uint32_t v);
void WriteWordFar(uint32_t a, uint32_t v);
void WriteLongFar(uint32_t a, uint32_t v);

inline uint32_t LongAtWord(const uint16_t* w) {
  uint32_t v;
  std::memcpy(&v, w, 4);
  return std::rotl(v, 16);
}
inline void StoreLongAtWord(uint16_t* w, uint32_t v) {
  v = std::rotl(v, 16);
  std::memcpy(w, &v, 4);
}

inline uint32_t ReadByte(uint32_t a) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_bytes) [[likely]]
    return reinterpret_cast<const uint8_t*>(RamImage)[offset ^ 1];
  if (uint32_t offset = a - RomBase; offset < Direct.rom_bytes)
    return reinterpret_cast<const uint8_t*>(RomImage)[offset ^ 1];
  return ReadByteFar(a);
}
inline uint32_t ReadWord(uint32_t a) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_bytes) [[likely]]
    return RamImage[offset >> 1];
  if (uint32_t offset = a - RomBase; offset < Direct.rom_bytes) return RomImage[offset >> 1];
  return ReadWordFar(a);
}
inline uint32_t ReadLong(uint32_t a) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_long_bytes) [[likely]]
    return LongAtWord(RamImage + (offset >> 1));
  if (uint32_t offset = a - RomBase; offset < Direct.rom_long_bytes)
    return LongAtWord(RomImage + (offset >> 1));
  return ReadLongFar(a);
}
inline void WriteByte(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_bytes) [[likely]]
    reinterpret_cast<uint8_t*>(RamImage)[offset ^ 1] = uint8_t(v);
  else
    WriteByteFar(a, v);
}
inline void WriteWord(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_bytes) [[likely]]
    RamImage[offset >> 1] = uint16_t(v);
  else
    WriteWordFar(a, v);
}
inline void WriteLong(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - RamBase; offset < Direct.ram_long_bytes) [[likely]]
    StoreLongAtWord(RamImage + (offset >> 1), v);
  else
    WriteLongFar(a, v);
}

// ---- The register file as the handlers index it (Dn and An by a number decoded from the
// opcode). Its address is hidden from the optimiser, so a handler forms it again (one
// instruction) after a call to the far memory path instead of holding it in a saved
// register, which would cost every instruction a push and a pop.
inline CpuRegisters& RegisterFile() {
  CpuRegisters* r = &Regs;
  asm("" : "+r"(r));
  return *r;
}

// ---- The instruction stream: words through the PC pointer.
inline uint32_t FetchWord() { return *Regs.pc_ptr++; }
inline uint32_t FetchLong() {
  uint32_t hi = Regs.pc_ptr[0];
  uint32_t lo = Regs.pc_ptr[1];
  Regs.pc_ptr += 2;
  return (hi << 16) | lo;
}

// The fetch window: the host words at which an instruction may start and be read straight
// through pc_ptr (see SetPc). Every change of pc_ptr keeps it at or above FetchLow. FetchSpan
// is the window's inner part, where the run loop starts runs of instructions with no look
// at the window until the hardware tick's countdown ends (the window's last stretch is
// longer than such a run can go on in a straight line); a jump or branch that leaves the
// inner part goes through SetPc, which ends the countdown.
extern uintptr_t FetchLow;
extern uintptr_t FetchSpan;

// Moves the PC by a byte displacement from the PC pointer `from` (relative branches). A
// target inside the fetch window is a pointer addition; an odd target or one outside the
// window is re-derived through translate, so the device address is kept exactly.
inline void BranchBy(uint16_t* from, int32_t displacement) {
  uintptr_t target = reinterpret_cast<uintptr_t>(from) + uintptr_t(intptr_t(displacement));
  if ((displacement & 1) || target - FetchLow >= FetchSpan) [[unlikely]] {
    Regs.pc_ptr = from;
    SetPc(GetPc() + uint32_t(displacement));
    return;
  }
  Regs.pc_ptr = reinterpret_cast<uint16_t*>(target);
}

// ---- Stack.
inline void PushLong(uint32_t v) {
  Regs.a[7] -= 4;
  WriteLong(Regs.a[7], v);
}
inline uint32_t PopLong() {
  uint32_t v = ReadLong(Regs.a[7]);
  Regs.a[7] += 4;
  return v;
}

// ---- The condition codes N and Z (see CpuRegisters), and single flags set alone.
inline bool FlagN() { return Regs.flag_n < 0; }
inline bool FlagZ() { return Regs.flag_z == 0; }
inline bool FlagV() { return Regs.v; }
inline bool FlagC() { return Regs.c; }
inline void SetFlagN(bool n) { Regs.flag_n = n ? -1 : 0; }
inline void SetFlagZ(bool z) { Regs.flag_z = !z; }
inline void SetFlagV(bool v) { Regs.v = v; }
inline void SetFlagC(bool c) { Regs.c = c; }

// ---- Conditions (the sixteen of the M68000 family).
template <int C>
inline bool ConditionHolds() {
  const CpuRegisters& r = Regs;
  if constexpr (C == 0) return true;
  else if constexpr (C == 1) return false;
  else if constexpr (C == 2) return !r.c && !FlagZ();                   // HI
  else if constexpr (C == 3) return r.c || FlagZ();                     // LS
  else if constexpr (C == 4) return !r.c;                               // CC
  else if constexpr (C == 5) return r.c;                                // CS
  else if constexpr (C == 6) return !FlagZ();                           // NE
  else if constexpr (C == 7) return FlagZ();                            // EQ
  else if constexpr (C == 8) return !r.v;                               // VC
  else if constexpr (C == 9) return r.v;                                // VS
  else if constexpr (C == 10) return !FlagN();                          // PL
  else if constexpr (C == 11) return FlagN();                           // MI
  else if constexpr (C == 12) return FlagN() == bool(r.v);              // GE
  else if constexpr (C == 13) return FlagN() != bool(r.v);              // LT
  else if constexpr (C == 14) return !FlagZ() && FlagN() == bool(r.v);  // GT
  else return FlagZ() || FlagN() != bool(r.v);                          // LE
}

// ---- Hardware operations used off the per-instruction path. They normally are the
// device's own (hardware.h); tests may replace them to drive the run loop.
struct CpuHardwareLinks {
  int (*interrupt_level)();
  int (*interrupt_vector_base)();
  bool (*system_trap_intercept)(uint16_t trap_word);
  void (*idle_tick)();        // HardwareIdleTick, once per pass of the STOP wait
  void (*hardware_reset)();   // the RESET instruction and CpuReset
  void (*idle_sleep)();       // HardwareIdleSleep: the host sleep of the STOP wait
};
extern CpuHardwareLinks CpuLinks;
// Restores the device's own operations.
void ResetCpuHardwareLinks();

// The opcode table, complete before main runs.
extern const OpcodeHandler* const OpcodeTable;

// The end of every handler: one step of the hardware tick's countdown and, while the
// countdown lasts, a jump to the next instruction's handler (a tail call in an optimised
// build; where the compiler makes a plain call instead, as with the sanitizers, the
// countdown's bound keeps the chain at most MaxStepsBetweenFlagChecks calls deep). The run
// loop starts such chains only inside the fetch window's inner part (see FetchSpan);
// elsewhere it ends the countdown before each instruction. Returns the first word of the
// last instruction run.
inline uint16_t* NextInstruction(uint16_t* start) {
  if (--Chip.tick_countdown < 0) [[unlikely]] return start;
  uint16_t* p = Regs.pc_ptr;
  uint32_t op = *p;
  return OpcodeTable[op](op, p);
}

// Privilege check: in user mode puts the PC back on the opcode and raises vector 8.
inline bool PrivilegeViolation() {
  if (Regs.s) return false;
  Regs.pc_ptr -= 1;
  RaiseException(8);
  return true;
}
