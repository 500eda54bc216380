// The register file, the run loop, the program counter, the status register, exceptions
// and interrupts.
#include <cstdio>
#include <cstdlib>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "cpu/cycle_timing.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"
#include "hardware/state_stream.h"

CpuRegisters Regs;
std::atomic<uint32_t> SpecialFlags{0};

namespace {

constexpr CpuHardwareLinks DeviceLinks = {
    &InterruptLevel, &InterruptVectorBase, &SystemTrapIntercept, &HardwareIdleTick,
    &HardwareReset, &HardwareIdleSleep};

std::atomic<int32_t> exception_catch[48];
std::atomic<uint64_t> instruction_count{0};

// Putting the PC back on an instruction. While an instruction executes (in_instruction),
// an exception marked in the catch table does not happen: RaiseException sets
// restart_requested and raises RunState, and the instruction's handler puts the PC back on
// its first word (RestartIfCaught), which also takes back what the run counted for it. The
// breakpoint word stops the same way. Exceptions raised between instructions (trace,
// interrupts) or outside the loop are never caught.
bool in_instruction = false;
bool restart_requested = false;

// True on the thread inside CpuRun: its raises of SpecialFlags bring the hardware tick's
// slow path, and with it the boundary work, forward to the next instruction boundary.
thread_local bool runs_here = false;

// ---- The fetch window. The run loop fetches an instruction straight through pc_ptr only
// while pc_ptr lies in the window: a stretch of host words that translate maps linearly
// (the whole RAM or ROM block when the PC is in one, else one 64 KB bank), shortened by
// the longest instruction (5 words) so that no extension word is read beyond it. Anywhere
// else (near the window's end, after an odd or far branch, or where translate gives no
// host block) the loop takes its slow path.
//
// Inside the window's inner part (FetchLow, FetchInnerWords) the loop runs instructions
// without looking at the window until the hardware tick's countdown ends: at most
// MaxStepsBetweenFlagChecks of them, so in a straight line the PC moves on by at most
// InnerMargin bytes, and the inner part stops that far before the window's end. SetPc ends
// the countdown at once when such a run jumps outside the inner part.
constexpr uint32_t LongestInstructionWords = 5;
constexpr uintptr_t InnerMargin = MaxStepsBetweenFlagChecks * LongestInstructionWords * sizeof(uint16_t);
uintptr_t fetch_end = 0;  // no instruction starts at or above it
bool chained_run = false;  // the handlers go on from one instruction to the next
uint32_t window_bank = 0xFFFFFFFF;
uint16_t* window_bank_base = nullptr;  // translate of the bank's first word, when linear

void SetFetchWindow(uintptr_t low, uintptr_t span) {
  FetchLow = low;
  FetchInnerWords = (span > InnerMargin ? span - InnerMargin : 0) / sizeof(uint16_t);
  fetch_end = low + span;
}

bool InFetchWindow(const uint16_t* p) {
  return reinterpret_cast<uintptr_t>(p) - FetchLow < fetch_end - FetchLow;
}
bool InInnerWindow(const uint16_t* p) { return InInnerPart(reinterpret_cast<uintptr_t>(p)); }

// After a change of the PC: a run without window checks that left the inner part ends with
// this instruction.
void EndUncheckedRunOutside() {
  if (chained_run && !InInnerWindow(Regs.pc_ptr)) [[unlikely]] {
    chained_run = false;
    HardwareTickAfterThisStep();
  }
}

void ForgetFetchWindow() {
  SetFetchWindow(0, 0);
  window_bank = 0xFFFFFFFF;
  window_bank_base = nullptr;
}

// The whole of a RAM or ROM block as the window: translate maps each block linearly, so
// an instruction may start anywhere in it but in its last words.
void SetBlockWindow(const uint16_t* block, uint32_t bytes) {
  constexpr uint32_t tail = (LongestInstructionWords - 1) * sizeof(uint16_t);
  window_bank = 0xFFFFFFFF;
  window_bank_base = nullptr;
  SetFetchWindow(reinterpret_cast<uintptr_t>(block), bytes > tail ? bytes - tail : 0);
}

void UpdateFetchWindow(uint32_t address, uint16_t* p) {
  if (!p) {
    SetFetchWindow(0, 0);
    return;
  }
  uint32_t bank = address >> 16;
  uint16_t* base = p - ((address & 0xFFFF) >> 1);
  if (bank != window_bank || base != window_bank_base) {
    // A bank is usable as a window when translate maps its 32,768 words linearly.
    const MemoryBank& b = BankTable[bank];
    uint32_t first = bank << 16;
    if (b.translate(first) == base && b.translate(first | 0xFFFE) == base + 0x7FFF) {
      window_bank = bank;
      window_bank_base = base;
    } else {
      window_bank = 0xFFFFFFFF;
      window_bank_base = nullptr;
      SetFetchWindow(0, 0);
      return;
    }
  }
  SetFetchWindow(reinterpret_cast<uintptr_t>(base),
                 (0x8000 - LongestInstructionWords + 1) * sizeof(uint16_t));
}

// A jump outside the direct spans: the PC pointer is what the bank's translate gives.
[[gnu::noinline]] void SetPcThroughBank(uint32_t address) {
  uint16_t* p = BankFor(address).translate(address);
  Regs.pc_base_ptr = Regs.pc_ptr = p;
  UpdateFetchWindow(address, p);
  EndUncheckedRunOutside();
}

// Runs one instruction whose words lie outside the fetch window. Returns false, without
// executing anything, when the PC has no host memory behind it: the CPU then stops as for
// a caught bus error (RunState = RunException + 2) with the PC on the unfetchable address.
bool RunOutsideWindow() {
  uint32_t pc = GetPc();
  SetPc(pc);
  uint16_t* p = Regs.pc_ptr;
  if (!p) {
    RunState.store(RunException + 2);
    return false;
  }
  if (InFetchWindow(p)) {
    uint32_t op = *p;
    OpcodeTable[op](op, p);
    return true;
  }
  // The instruction straddles the end of a bank (or its bank is not linear): run it from
  // a copy of its words read through the banks, with no window (so that every jump and
  // branch from the copy goes through SetPc), then re-derive the real PC.
  static uint16_t scratch[LongestInstructionWords + 3];
  for (uint32_t i = 0; i < LongestInstructionWords + 3; ++i)
    scratch[i] = uint16_t(BankFor(pc + 2 * i).get_word(pc + 2 * i));  // a fetch: not watched
  ForgetFetchWindow();
  Regs.pc_base_addr = pc;
  Regs.pc_base_ptr = Regs.pc_ptr = scratch;
  uint32_t op = scratch[0];
  OpcodeTable[op](op, scratch);
  if (Regs.pc_base_ptr == scratch) SetPc(GetPc());
  return true;
}

// The boundary work, run after the slow path of the hardware tick when SpecialFlags is not
// 0: trace, the STOP wait, interrupt
// recognition, the single-step break, then the run state test. True when the loop returns.
bool BetweenInstructions() {
  in_instruction = false;  // exceptions raised here are never caught
  uint32_t flags = SpecialFlags.load(std::memory_order_relaxed);
  if (flags & FlagTraceNow) RaiseException(9);
  if (flags & FlagHostPause) EmulatorServePause();
  while (SpecialFlags.load() & FlagStop) {
    if (SpecialFlags.load() & FlagHostPause) EmulatorServePause();
    // A single step that leaves the CPU in STOP with every interrupt masked is over: no
    // interrupt can end the STOP, and the step must not wait for one.
    if ((SpecialFlags.load() & FlagBreak) && Regs.intmask >= 7) {
      SpecialFlags.fetch_and(~uint32_t(FlagBreak));
      return true;
    }
    if (SpecialFlags.load() & FlagInstructionLimit) {
      SpecialFlags.fetch_and(~uint32_t(FlagInstructionLimit));
      return true;
    }
    CpuLinks.idle_sleep();
    CpuLinks.idle_tick();
    if (SpecialFlags.load() & (FlagIntRequest | FlagIntCheckNow)) {
      int level = CpuLinks.interrupt_level();
      SpecialFlags.fetch_and(~(FlagIntRequest | FlagIntCheckNow));
      if (level != -1 && level > Regs.intmask) {
        TakeInterrupt(level);
        Regs.stopped = 0;
        SpecialFlags.fetch_and(~uint32_t(FlagStop));
      }
    }
    if (RunState.load() > 1) return true;
  }
  flags = SpecialFlags.load();
  if (flags & FlagTracePending) {
    SpecialFlags.fetch_and(~uint32_t(FlagTracePending));
    SpecialFlags.fetch_or(FlagTraceNow);
  }
  if (SpecialFlags.load() & FlagIntCheckNow) {
    int level = CpuLinks.interrupt_level();
    SpecialFlags.fetch_and(~(FlagIntRequest | FlagIntCheckNow));
    if (level != -1 && level > Regs.intmask) {
      TakeInterrupt(level);
      Regs.stopped = 0;
    }
  }
  if (SpecialFlags.load() & FlagIntRequest) {
    SpecialFlags.fetch_and(~uint32_t(FlagIntRequest));
    SpecialFlags.fetch_or(FlagIntCheckNow);
  }
  if (SpecialFlags.load() & (FlagBreak | FlagInstructionLimit)) {
    SpecialFlags.fetch_and(~(FlagBreak | FlagInstructionLimit));
    return true;
  }
  // A run state raised above RunRunning always sets FlagRunStateRaised (after storing the
  // state), so the flag is cleared before the state is read and no stop is missed.
  if (SpecialFlags.load() & FlagRunStateRaised) SpecialFlags.fetch_and(~FlagRunStateRaised);
  if (RunState.load() > 1) return true;
  in_instruction = true;
  // Flags still up (an interrupt check or a trace for the next boundary, or state loaded by
  // paused work) are served after the next instruction.
  if (SpecialFlags.load(std::memory_order_relaxed)) HardwareTickNow();
  return false;
}

}  // namespace

uintptr_t FetchLow = 0;
uintptr_t FetchInnerWords = 0;

CpuHardwareLinks CpuLinks = DeviceLinks;
void ResetCpuHardwareLinks() { CpuLinks = DeviceLinks; }

void RaiseSpecialFlags(uint32_t bits) {
  SpecialFlags.fetch_or(bits);
  if (runs_here) HardwareTickNow();
}

uint32_t GetPc() { return PcOf(Regs.pc_ptr); }

void SetPc(uint32_t address) {
  Regs.pc_base_addr = address;
  // RAM and ROM at their main addresses: the fetch spans give the host word at once.
  if (uint32_t offset = address - RamBase; offset < Direct.ram_block_bytes) {
    Regs.pc_base_ptr = Regs.pc_ptr = RamImage + (offset >> 1);
    SetBlockWindow(RamImage, Direct.ram_block_bytes);
    EndUncheckedRunOutside();
    return;
  }
  if (uint32_t offset = address - RomBase; offset < Direct.rom_block_bytes) {
    Regs.pc_base_ptr = Regs.pc_ptr = RomImage + (offset >> 1);
    SetBlockWindow(RomImage, Direct.rom_block_bytes);
    EndUncheckedRunOutside();
    return;
  }
  SetPcThroughBank(address);
}

void JumpFar(uint32_t address) { SetPc(address); }

uint16_t MakeSr() {
  Regs.sr = uint16_t((Regs.t << 15) | (Regs.s << 13) | ((Regs.intmask & 7) << 8) | (Regs.x << 4) |
                     (FlagN() << 3) | (FlagZ() << 2) | (Regs.v << 1) | Regs.c);
  return Regs.sr;
}

void MakeFromSr() {
  uint8_t old_s = Regs.s;
  uint16_t sr = Regs.sr;
  Regs.t = (sr >> 15) & 1;
  Regs.s = (sr >> 13) & 1;
  Regs.intmask = (sr >> 8) & 7;
  Regs.x = (sr >> 4) & 1;
  Regs.flag_nz = 0;
  SetFlagN(sr & 8);
  SetFlagZ(sr & 4);
  Regs.v = (sr >> 1) & 1;
  Regs.c = sr & 1;
  if (Regs.s != old_s) {
    uint32_t t = Regs.a[7];
    Regs.a[7] = Regs.other_sp;
    Regs.other_sp = t;
  }
  if (!Regs.t) SpecialFlags.fetch_and(~(FlagTracePending | FlagTraceNow));
  RaiseSpecialFlags(Regs.t ? FlagIntRequest | FlagTracePending : FlagIntRequest);
}

void RestartIfCaught(uint16_t* start, int32_t cycles) {
  if (restart_requested) [[unlikely]] {
    restart_requested = false;
    Regs.pc_ptr = start;
    UncountInstruction(cycles);
  }
}

void RaiseException(int vector) {
  if (vector >= 0 && vector < 48 && in_instruction &&
      exception_catch[vector].load(std::memory_order_relaxed)) {
    restart_requested = true;
    RunState.store(RunException + vector);
    return;
  }
  if (vector == 47 && CpuLinks.system_trap_intercept(*Regs.pc_ptr)) {
    Regs.pc_ptr += 1;
    return;
  }
  uint16_t sr = MakeSr();
  if (!Regs.s) {
    Regs.s = 1;
    uint32_t t = Regs.a[7];
    Regs.a[7] = Regs.other_sp;
    Regs.other_sp = t;
  }
  PushLong(GetPc());
  Regs.a[7] -= 2;
  WriteWord(Regs.a[7], sr);
  SetPc(ReadLong(uint32_t(vector & 0xFF) * 4));
  SpecialFlags.fetch_and(~(FlagTracePending | FlagTraceNow));
  Regs.t = 0;
}

void TakeInterrupt(int level) {
  if (level < 0 || level > 7) {
    std::fprintf(stderr, "CPU core: interrupt level %d out of range\n", level);
    std::abort();
  }
  RaiseException(level + CpuLinks.interrupt_vector_base());
  ChargeCycles(ExceptionCycles::Interrupt);
  RaiseSpecialFlags(FlagIntRequest);
  Regs.intmask = level;
}

int32_t IllegalInstruction(uint32_t opcode) {
  Regs.pc_ptr -= 1;
  if ((opcode & 0xF000) == 0xF000) {
    if ((opcode & 0x0E00) == 0x0200) {
      RaiseException(11);
      return ExceptionCycles::Illegal;
    }
    Regs.pc_ptr += (opcode & 0x1FF) == 0x017 ? 2 : 1;
    return MinInstructionCycles;
  }
  if ((opcode & 0xF000) == 0xA000) {
    RaiseException(10);
    return ExceptionCycles::Illegal;
  }
  if (opcode == BreakpointWord) {
    restart_requested = true;  // a stop before the instruction, as a caught exception is
    RunState.store(RunBreakpoint);
    return MinInstructionCycles;
  }
  RaiseException(4);
  return ExceptionCycles::Illegal;
}

void CpuReset() {
  ForgetFetchWindow();
  Regs.a[7] = ReadLong(RomBase);
  uint32_t pc = ReadLong(RomBase + 4);
  SetPc(pc);
  SpecialFlags.fetch_and(FlagsFromOtherThreads);  // a stop or pause request stays
  Regs.s = 1;
  Regs.stopped = 0;
  Regs.t = 0;
  RunState.store(RunReset);
  Regs.intmask = 7;
  CpuLinks.hardware_reset();
}

void CpuResetByDevice() {
  const int32_t before = RunState.load();
  CpuReset();
  RunState.exchange_if(RunReset, before);  // a stop asked for meanwhile stands
}

void CpuRun() {
  // Every executed instruction is followed by one tick of the hardware (HardwareTick(0)),
  // so the hardware's count of them is the instruction count; the loop keeps none of its own.
  const uint64_t ticks_before = HardwareInstructionTicks();
  const bool outer_runs_here = runs_here;
  runs_here = true;
  in_instruction = true;
  // Flags raised while the CPU stood still (a single step, a stop request) are served after
  // the first instruction.
  HardwareTickNow();
  // A run that begins while the CPU sleeps in STOP (it was stopped there, or a snapshot
  // taken there was loaded) sleeps on until an interrupt, instead of executing the
  // instruction after the STOP at once.
  bool ended = (SpecialFlags.load(std::memory_order_relaxed) & FlagStop) &&
               BetweenInstructions();
  while (!ended) {
    // Each instruction is followed by HardwareTick(0), whose slow path, when the countdown
    // ends, is followed by the boundary work: SpecialFlags (and through FlagRunStateRaised
    // the run state) is looked at only there.
    uint16_t* p = Regs.pc_ptr;  // the instruction's first word
    // A countdown loaded from a snapshot may be longer than a run without window checks
    // may go on; it is set again.
    if (HardwareCountdownTooLong()) [[unlikely]] HardwareTickNow();
    if (InInnerWindow(p)) [[likely]] {
      // A chained run: each handler goes on to the next one until the countdown ends.
      chained_run = true;
      uint32_t op = *p;
      OpcodeTable[op](op, p);
      chained_run = false;
    } else {
      // Outside the inner part: one instruction, with the slow path right after it.
      HardwareTickAfterThisStep();
      if (reinterpret_cast<uintptr_t>(p) < fetch_end) {
        uint32_t op = *p;
        OpcodeTable[op](op, p);
      } else if (!RunOutsideWindow()) {
        break;
      }
    }
    HardwareTickSlow(0);
    ended = SpecialFlags.load(std::memory_order_relaxed) && BetweenInstructions();
  }
  in_instruction = false;
  runs_here = outer_runs_here;
  instruction_count.fetch_add(HardwareInstructionTicks() - ticks_before, std::memory_order_relaxed);
}

void CpuStep() {
  SpecialFlags.fetch_or(FlagBreak);
  CpuRun();
}

uint64_t CpuInstructionCount() { return instruction_count.load(std::memory_order_relaxed); }

void GetCpuRegisters(RegisterSnapshot* out) {
  MakeSr();
  for (int i = 0; i < 8; ++i) {
    out->d[i] = Regs.d[i];
    out->a[i] = Regs.a[i];
  }
  out->other_sp = Regs.other_sp;
  out->sr = Regs.sr;
  out->t = Regs.t;
  out->s = Regs.s;
  out->x = Regs.x;
  out->stopped = Regs.stopped;
  out->intmask = Regs.intmask;
  out->pc = GetPc();
  out->v = Regs.v;
  out->c = Regs.c;
  out->n = FlagN();
  out->z = FlagZ();
}

void SetCpuRegisters(const RegisterSnapshot* in) {
  for (int i = 0; i < 8; ++i) {
    Regs.d[i] = in->d[i];
    Regs.a[i] = in->a[i];
  }
  Regs.other_sp = in->other_sp;
  Regs.sr = in->sr;
  Regs.t = in->t;
  Regs.s = in->s;
  Regs.x = in->x;
  Regs.stopped = in->stopped;
  Regs.intmask = in->intmask;
  MakeFromSr();
  ForgetFetchWindow();
  SetPc(in->pc);
}

int SetExceptionCatch(int vector, int mark) {
  if (vector < 0 || vector >= 48) return 0;
  return exception_catch[vector].exchange(mark);
}

int GetExceptionCatch(int vector) {
  if (vector < 0 || vector >= 48) return 0;
  return exception_catch[vector].load();
}

bool CatchCurrentInstruction(int vector) {
  if (!in_instruction || vector < 0 || vector >= 48) return false;
  restart_requested = true;
  RunState.store(RunException + vector);
  return true;
}

namespace {

// The SpecialFlags bits that are machine state rather than requests of the run control.
constexpr uint32_t PendingFlags =
    FlagStop | FlagIntRequest | FlagTracePending | FlagTraceNow | FlagIntCheckNow;

struct CpuState {
  RegisterSnapshot registers{};
  uint32_t flags = 0;
  uint64_t count = 0;
};

template <class Stream, class State>
void CpuFields(Stream& io, State& st) {
  io(st.registers.d);
  io(st.registers.a);
  io(st.registers.other_sp);
  io(st.registers.sr);
  io(st.registers.stopped);
  io(st.registers.pc);
  io(st.flags);
  io(st.count);
}

}  // namespace

void SaveCpuState(StateWriter& out) {
  CpuState st;
  GetCpuRegisters(&st.registers);
  st.flags = SpecialFlags.load() & PendingFlags;
  st.count = instruction_count.load(std::memory_order_relaxed);
  CpuFields(out, st);
}

bool LoadCpuState(StateReader& in, bool apply) {
  CpuState st;
  CpuFields(in, st);
  RegisterSnapshot& r = st.registers;
  if (!in.Finished() || (st.flags & ~PendingFlags) || r.stopped > 1 || (r.sr & 0x58E0)) return false;
  if (!apply) return true;
  // The status register's fields as the CPU keeps them, so that SetCpuRegisters swaps no
  // stack pointer: a[7] is the active one already.
  r.t = (r.sr >> 15) & 1;
  r.s = (r.sr >> 13) & 1;
  r.intmask = (r.sr >> 8) & 7;
  r.x = (r.sr >> 4) & 1;
  r.n = (r.sr >> 3) & 1;
  r.z = (r.sr >> 2) & 1;
  r.v = (r.sr >> 1) & 1;
  r.c = r.sr & 1;
  SetCpuRegisters(&r);
  SpecialFlags.fetch_and(~PendingFlags);
  SpecialFlags.fetch_or(st.flags);
  instruction_count.store(st.count, std::memory_order_relaxed);
  return true;
}
