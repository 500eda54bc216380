/*
 * Runs the CPU without real hardware: its links lead to small functions that count their calls in
 * the shared Hw record and take their answers from it. SetUp clears that record and builds the
 * memory and vectors, so it must come before StartAt, which only sets registers and run state.
 */
#include "cpu_fixture.h"

namespace cputest {

HardwareStandIn Hw;

namespace {
int Level() {
  ++Hw.level_queries;
  return Hw.pending_level;
}
int Base() { return VectorBase; }
bool Trap(uint16_t word) {
  ++Hw.trap_calls;
  Hw.last_trap_word = word;
  return Hw.handle_traps;
}
void IdleTick() {
  ++Hw.idle_ticks;
  if (Hw.on_idle_tick) Hw.on_idle_tick(Hw.idle_ticks);
}
void Reset() { ++Hw.resets; }
void Sleep() { ++Hw.idle_sleeps; }
}  // namespace

void CpuTest::SetUp() {
  Hw = HardwareStandIn{};
  MemoryInitBlank(256 * 1024);
  CpuLinks = CpuHardwareLinks{&Level, &Base, &Trap, &IdleTick, &Reset, &Sleep};
  for (int v = 0; v < 48; ++v) SetExceptionCatch(v, 0);
  // Every vector leads to its own handler, which is a row of NOPs.
  for (int v = 0; v < 256; ++v) {
    DevicePutLong(uint32_t(v) * 4, HandlerFor(v));
    // Eight two-byte NOPs fill the 16 bytes between one handler and the next exactly.
    for (int i = 0; i < 8; ++i) DevicePutWord(HandlerFor(v) + 2 * uint32_t(i), 0x4E71);
  }
  SpecialFlags.store(0);
  RunState.store(RunRunning);
}

void CpuTest::TearDown() {
  ResetCpuHardwareLinks();
  for (int v = 0; v < 48; ++v) SetExceptionCatch(v, 0);
  SpecialFlags.store(0);
}

void CpuTest::StartAt(uint32_t pc, uint16_t sr) {
  RegisterSnapshot r{};
  r.sr = sr;
  // Bit 13 of the status word selects supervisor state: 0x2000 gives 1, so A7 gets StackTop and
  // the inactive pointer UserStackTop; 0x0000 swaps them.
  r.s = (sr >> 13) & 1;
  r.a[7] = r.s ? StackTop : UserStackTop;
  r.other_sp = r.s ? UserStackTop : StackTop;
  r.pc = pc;
  SetCpuRegisters(&r);
  SpecialFlags.store(0);
  RunState.store(RunRunning);
}

}  // namespace cputest
