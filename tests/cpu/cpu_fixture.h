// A small machine for CPU tests: blank RAM at 0x10000000 (its first 64 KB also at 0, where
// the vectors live), code at CodeBase, and stand-ins for the hardware operations the CPU
// calls on its cold paths, with counters.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace cputest {

constexpr uint32_t CodeBase = 0x10001000;
constexpr uint32_t StackTop = 0x10008000;
constexpr uint32_t UserStackTop = 0x10007000;
constexpr uint32_t HandlerBase = 0x10002000;  // vector n's handler at HandlerBase + 16 n
constexpr int VectorBase = 0x40;              // interrupt vectors 0x40 + level

struct HardwareStandIn {
  int pending_level = -1;  // what InterruptLevel answers
  int level_queries = 0;
  int idle_ticks = 0;
  int idle_sleeps = 0;
  int resets = 0;
  int trap_calls = 0;
  uint16_t last_trap_word = 0;
  bool handle_traps = false;
  // Called on every idle tick with the tick number (1, 2, ...).
  void (*on_idle_tick)(int tick) = nullptr;
};
extern HardwareStandIn Hw;

inline uint32_t HandlerFor(int vector) { return HandlerBase + 16 * uint32_t(vector); }

// Random registers for the random-code runs, drawn in a fixed order (so a seed repeats):
// data registers, status and mask from `random`, address registers and the other stack
// pointer from `address`, then the PC from `pc`.
template <class Random, class Address, class Pc>
void SetRandomRegisters(Random random, Address address, Pc pc) {
  RegisterSnapshot r{};
  for (int i = 0; i < 8; ++i) {
    r.d[i] = random();
    r.a[i] = address();
  }
  r.other_sp = address();
  r.sr = uint16_t(random());
  r.s = random() & 1;
  r.intmask = int32_t(random() % 8);
  r.pc = pc();
  SetCpuRegisters(&r);
}

class CpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes words at an address (default: the code base).
  static void Load(std::initializer_list<uint16_t> words, uint32_t address = CodeBase) {
    for (uint16_t w : words) {
      DevicePutWord(address, w);
      address += 2;
    }
  }
  // Supervisor state, mask 0, PC at the code base, A7 at StackTop, USP at UserStackTop.
  static void StartAt(uint32_t pc, uint16_t sr = 0x2000);
  static void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      RunState.store(RunRunning);
      CpuStep();
    }
  }
  static uint32_t Pc() { return GetPc(); }
  static uint16_t Sr() { return MakeSr(); }
};

}  // namespace cputest
