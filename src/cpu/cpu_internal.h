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
// `opcode`) and, during a chained run, the instructions after it (see NextInstruction). It
// leaves the PC pointer on the instruction after the last one it ran, or, when that one
// raised an exception the catch table turns into a stop, on its first word.
using OpcodeHandler = void (*)(uint32_t opcode, uint16_t* start);

// ---- Device memory (no alignment check). RAM and ROM are reached directly through the
// Direct spans of memory.h; the rest of the map, ROM writes and the long accesses the spans
// leave out go through the far functions, that is through the BankTable.
//
// Device words are host words, so on this little-endian host device byte address a is
// host byte a ^ 1 of its block, and a long at an even or odd offset is the 32-bit host
// value at its first word with the halves swapped.
static_assert(std::endian::native == std::endian::little, "the direct path assumes a little-endian host");

// (C linkage, so that the register-keeping entries name them plainly.)
extern "C" {
uint32_t ReadByteFar(uint32_t a);
uint32_t ReadWordFar(uint32_t a);
uint32_t ReadLongFar(uint32_t a);
void WriteByteFar(uint32_t a, uint32_t v);
void WriteWordFar(uint32_t a, uint32_t v);
void WriteLongFar(uint32_t a, uint32_t v);
// SetPc, for the jumps and branches of the handlers that leave the fetch window's inner
// part.
void JumpFar(uint32_t address);
}

// The handlers reach the far functions (and JumpFar, below) through TANDEMO_FAR. On
// x86-64 this calls them through entries that keep every general register of the caller
// (register_keeping_calls.cpp): the call is hidden in an asm statement that names only its
// result, the flags, memory and the vector registers as changed, so a handler whose fast
// path is straight-line code saves and restores no registers for the sake of its rarely
// taken far path. The asm steps over the red zone below the stack pointer, which a handler
// may be using.
#if defined(__x86_64__)
#define TANDEMO_FAR_CLOBBERS                                                              \
  "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", \
      "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#define TANDEMO_FAR_CALL(entry) "lea -128(%%rsp), %%rsp\n\tcall " #entry "\n\tlea 128(%%rsp), %%rsp"
#define TANDEMO_FAR_READ(entry)                                                    \
  inline uint32_t entry##Call(uint32_t a) {                                        \
    uint32_t v;                                                                    \
    asm volatile(TANDEMO_FAR_CALL(entry) : "=a"(v) : "D"(a) : TANDEMO_FAR_CLOBBERS); \
    return v;                                                                      \
  }
#define TANDEMO_FAR_WRITE(entry)                                                              \
  inline void entry##Call(uint32_t a, uint32_t v) {                                           \
    asm volatile(TANDEMO_FAR_CALL(entry) : : "D"(a), "S"(v) : "rax", TANDEMO_FAR_CLOBBERS); \
  }
TANDEMO_FAR_READ(ReadByteFarKeeping)
TANDEMO_FAR_READ(ReadWordFarKeeping)
TANDEMO_FAR_READ(ReadLongFarKeeping)
TANDEMO_FAR_WRITE(WriteByteFarKeeping)
TANDEMO_FAR_WRITE(WriteWordFarKeeping)
TANDEMO_FAR_WRITE(WriteLongFarKeeping)
inline void JumpFarKeepingCall(uint32_t address) {
  asm volatile(TANDEMO_FAR_CALL(JumpFarKeeping) : : "D"(address) : "rax", TANDEMO_FAR_CLOBBERS);
}
#define TANDEMO_FAR(name) name##FarKeepingCall
#else
#define TANDEMO_FAR(name) name##Far
#endif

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
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_bytes) [[likely]]
    return reinterpret_cast<const uint8_t*>(Direct.ram_words)[offset ^ 1];
  if (uint32_t offset = a - Direct.rom_start; offset < Direct.rom_bytes)
    return reinterpret_cast<const uint8_t*>(Direct.rom_words)[offset ^ 1];
  return TANDEMO_FAR(ReadByte)(a);
}
inline uint32_t ReadWord(uint32_t a) {
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_bytes) [[likely]]
    return Direct.ram_words[offset >> 1];
  if (uint32_t offset = a - Direct.rom_start; offset < Direct.rom_bytes)
    return Direct.rom_words[offset >> 1];
  return TANDEMO_FAR(ReadWord)(a);
}
inline uint32_t ReadLong(uint32_t a) {
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_long_bytes) [[likely]]
    return LongAtWord(Direct.ram_words + (offset >> 1));
  if (uint32_t offset = a - Direct.rom_start; offset < Direct.rom_long_bytes)
    return LongAtWord(Direct.rom_words + (offset >> 1));
  return TANDEMO_FAR(ReadLong)(a);
}
inline void WriteByte(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_bytes) [[likely]]
    reinterpret_cast<uint8_t*>(Direct.ram_words)[offset ^ 1] = uint8_t(v);
  else
    TANDEMO_FAR(WriteByte)(a, v);
}
inline void WriteWord(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_bytes) [[likely]]
    Direct.ram_words[offset >> 1] = uint16_t(v);
  else
    TANDEMO_FAR(WriteWord)(a, v);
}
inline void WriteLong(uint32_t a, uint32_t v) {
  if (uint32_t offset = a - Direct.ram_start; offset < Direct.ram_long_bytes) [[likely]]
    StoreLongAtWord(Direct.ram_words + (offset >> 1), v);
  else
    TANDEMO_FAR(WriteLong)(a, v);
}

// ---- The register file as the handlers index it (Dn and An by a number decoded from the
// opcode). Its address is hidden from the optimiser, so a handler forms it (one
// instruction) where it needs it instead of holding it in a register throughout, which
// measures slower.
inline CpuRegisters& RegisterFile() {
  CpuRegisters* r = &Regs;
  asm("" : "+r"(r));
  return *r;
}

// ---- The instruction stream: words through a cursor, the running instruction's PC
// pointer. Most handlers keep it in a local, so that its value stays in a host register
// and the next instruction is found from it; those whose work reads or moves the PC
// (GetPc, SetPc, exceptions) use Regs.pc_ptr itself as the cursor (see Execute).
inline uint32_t FetchWord(uint16_t*& pc) { return *pc++; }
inline uint32_t FetchLong(uint16_t*& pc) {
  uint32_t hi = pc[0];
  uint32_t lo = pc[1];
  pc += 2;
  return (hi << 16) | lo;
}

// The device address of the host word p of the instruction stream.
inline uint32_t PcOf(const uint16_t* p) {
  return uint32_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(Regs.pc_base_ptr)) +
         Regs.pc_base_addr;
}

// The fetch window: the host words at which an instruction may start and be read straight
// through pc_ptr (see SetPc). Every change of pc_ptr keeps it at or above FetchLow. Its
// inner part, the FetchInnerWords words from FetchLow, is where the run loop starts runs
// of instructions with no look at the window until the hardware tick's countdown ends (the
// window's last stretch is longer than such a run can go on in a straight line); a jump or
// branch that leaves the inner part goes through SetPc, which ends the countdown.
extern uintptr_t FetchLow;
extern uintptr_t FetchInnerWords;

// Whether `target` is the address of a host word in the inner part. An odd target is not
// (rotated, its low bit makes the offset too large), so one test takes both.
inline bool InInnerPart(uintptr_t target) { return std::rotr(target - FetchLow, 1) < FetchInnerWords; }

// Jumps and relative branches: the cursor pc moves to the device address `address`, or by
// a byte displacement from the word `from`. A target inside the fetch window's inner part
// is a pointer on the window's linear map (through the PC's base, so that the device
// address is kept exactly); any other target goes through SetPc, which re-derives it
// through translate. MoveCursor takes the target's host word and, for the slow path only,
// a way to its device address.
template <class DeviceAddress>
inline void MoveCursor(uint16_t*& pc, uintptr_t target, DeviceAddress address) {
  if (!InInnerPart(target)) [[unlikely]] {
    TANDEMO_FAR(Jump)(address());
    pc = Regs.pc_ptr;
    return;
  }
  pc = reinterpret_cast<uint16_t*>(target);
}
inline void JumpTo(uint16_t*& pc, uint32_t address) {
  MoveCursor(pc,
             reinterpret_cast<uintptr_t>(Regs.pc_base_ptr) +
                 uintptr_t(intptr_t(int32_t(address - Regs.pc_base_addr))),
             [address] { return address; });
}
inline void BranchBy(uint16_t*& pc, uint16_t* from, int32_t displacement) {
  MoveCursor(pc, reinterpret_cast<uintptr_t>(from) + uintptr_t(intptr_t(displacement)),
             [from, displacement] { return PcOf(from) + uint32_t(displacement); });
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
inline bool FlagN() { return Regs.flag_nz < 0; }
inline bool FlagZ() { return uint32_t(Regs.flag_nz) == 0; }
inline bool FlagV() { return Regs.v; }
inline bool FlagC() { return Regs.c; }
inline void SetFlagN(bool n) {
  Regs.flag_nz = int64_t((uint64_t(Regs.flag_nz) & ~(uint64_t(1) << 63)) | (uint64_t(n) << 63));
}
inline void SetFlagZ(bool z) {
  Regs.flag_nz = int64_t((uint64_t(Regs.flag_nz) & ~uint64_t(0xFFFFFFFF)) | uint64_t(!z));
}
// Z cleared, N kept (the instructions that clear Z on a non-zero result and else keep it).
inline void ClearFlagZ() { Regs.flag_nz |= 1; }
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

// The end of every handler: the instruction's `cycles` and one instruction taken off the
// hardware tick's countdown (one subtraction: see ChipRegisters::tick_countdown) and, while
// the countdown lasts, a jump to the handler of the next instruction, at `next` (a tail call
// in an optimised build; where the compiler makes a plain call instead, as with the
// sanitizers, the countdown's bound keeps the chain at most MaxStepsBetweenFlagChecks calls
// deep). When the countdown ends, the PC pointer is left on `next`. The run loop starts
// such chains only inside the fetch window's inner part (see FetchLow); elsewhere it ends
// the countdown before each instruction.
inline void NextInstruction(uint16_t* next, int32_t cycles) {
  // The cursor in one register from here on, so that the next opcode is read through it
  // rather than through the handler's first word and the cursor copied for the call.
  asm("" : "+r"(next));
  if ((Chip.tick_countdown -= CycleStep(cycles)) < 0) [[unlikely]] {
    Regs.pc_ptr = next;
    return;
  }
  uint32_t op = *next;
  return OpcodeTable[op](op, next);
}

// After an instruction that may raise an exception: when the catch table (or the breakpoint
// word) turned it into a stop, puts the PC pointer back on the instruction's first word,
// `start`, and takes back the instruction's `cycles` and its count (UncountInstruction).
void RestartIfCaught(uint16_t* start, int32_t cycles);

// Privilege check: in user mode puts the PC back on the opcode and raises vector 8.
inline bool PrivilegeViolation() {
  if (Regs.s) return false;
  Regs.pc_ptr -= 1;
  RaiseException(8);
  return true;
}
