// Random words run as code, with random registers, must never hurt the host: every fault
// of the device program stays inside the emulated machine. Seeded, so a failure repeats.
// TANDEMO_RANDOM_INSTRUCTIONS sets the length (default 3 million instructions).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cpu_fixture.h"

namespace cputest {
namespace {

std::mt19937 rng;

uint32_t Random32() { return uint32_t(rng()); }

// An address that is usually in RAM, sometimes anywhere.
uint32_t RandomAddress() {
  switch (Random32() % 4) {
    case 0: return Random32();
    case 1: return Random32() & 0xFFFF;
    default: return RamBase + (Random32() & (256 * 1024 - 1));
  }
}

void RandomRegisters() {
  SetRandomRegisters(Random32, RandomAddress, [] { return RamBase + (Random32() & (256 * 1024 - 2)); });
}

using RandomCode = CpuTest;

TEST_F(RandomCode, NeverHurtsTheHost) {
  uint64_t total = 3000000;
  if (const char* env = std::getenv("TANDEMO_RANDOM_INSTRUCTIONS")) total = std::strtoull(env, nullptr, 10);
  rng.seed(20261216);
  for (uint32_t a = 0; a < 256 * 1024; a += 2) DevicePutWord(RamBase + a, uint16_t(Random32()));
  std::vector<uint8_t> window(4096);
  for (uint8_t& b : window) b = uint8_t(Random32());
  SetHostWindow(window.data(), window.size());
  // Interrupts now and then; a STOP ends after a few idle passes.
  Hw.on_idle_tick = [](int tick) {
    if (tick % 3 == 0) RunState.store(RunStopped);
  };
  Hw.handle_traps = false;

  RandomRegisters();
  uint64_t restarts = 0;
  const uint64_t executed_before = CpuInstructionCount();
  for (uint64_t i = 0; i < total; ++i) {
    // Now and then fresh code and fresh registers, so the run does not settle in one loop.
    if (i % 200000 == 199999) {
      for (uint32_t a = 0; a < 256 * 1024; a += 2) DevicePutWord(RamBase + a, uint16_t(Random32()));
    }
    if (i % 5000 == 4999) {
      SpecialFlags.store(0);
      RandomRegisters();
    }
    if ((i & 255) == 0) {
      Hw.pending_level = int(Random32() % 9) - 1;
      if (Hw.pending_level == 0) Hw.pending_level = -1;
      SpecialFlags.fetch_or(FlagIntRequest);
    }
    RunState.store(RunRunning);
    CpuStep();
    if (RunState.load() > RunRunning) {  // a stop: breakpoint, bus error, STOP ended
      SpecialFlags.store(0);
      RandomRegisters();
      ++restarts;
    }
  }
  SetHostWindow(nullptr, 0);
  EXPECT_GT(restarts, 0u);
  // Most steps run an instruction (a step into unfetchable memory runs none).
  const uint64_t executed = CpuInstructionCount() - executed_before;
  EXPECT_GT(executed, total / 2);
  std::printf("%llu steps, %llu instructions executed, %llu restarts\n",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(executed),
              static_cast<unsigned long long>(restarts));
}

}  // namespace
}  // namespace cputest
