// tandemo-bench [--instructions N] [--runs R]: the CPU core alone on the benchmark's own
// 68000 workload. Each run resets the CPU, runs the workload for enough iterations to
// execute about N instructions (default 200 million) and checks the device's result hash
// against the same workload compiled for the host. The last line gives the emulated
// instructions per second: the median of the runs (default 5) with the range, and the
// instructions per run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"
#include "bench_rom.h"
#include "workload.h"

namespace {

uint32_t ExpectedHash(uint32_t iterations) {
  uint32_t hash = 5381;
  for (uint32_t i = 0; i < iterations; ++i) hash = (hash * 33) ^ BenchWorkload(i);
  return hash;
}

struct Run {
  uint64_t instructions;
  double seconds;
  bool ok;
};

Run RunWorkload(uint32_t iterations) {
  CpuReset();
  DevicePutLong(BENCH_MAILBOX, iterations);
  RunState.store(RunRunning);
  uint64_t before = CpuInstructionCount();
  auto start = std::chrono::steady_clock::now();
  CpuRun();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t executed = CpuInstructionCount() - before;
  bool ok = RunState.load() == RunBreakpoint && DeviceGetLong(BENCH_MAILBOX + 4) == iterations &&
            DeviceGetLong(BENCH_MAILBOX + 8) == ExpectedHash(iterations);
  return {executed, seconds, ok};
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t target = 200000000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--instructions") && i + 1 < argc) {
      target = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--instructions N] [--runs R]\n", argv[0]);
      return 2;
    }
  }
  if (runs < 1 || target < 1) {
    std::fprintf(stderr, "--instructions and --runs must be positive\n");
    return 2;
  }
  MemoryInitBlank(1024 * 1024);
  LoadRom();

  Run probe = RunWorkload(4);
  if (!probe.ok) {
    std::fprintf(stderr, "the workload's result does not match the host's\n");
    return 1;
  }
  uint64_t per_iteration = std::max<uint64_t>(1, probe.instructions / 4);
  uint32_t iterations = uint32_t(std::max<uint64_t>(1, target / per_iteration));

  std::vector<double> rates;
  uint64_t instructions = 0;
  for (int r = 0; r < runs; ++r) {
    Run run = RunWorkload(iterations);
    if (!run.ok) {
      std::fprintf(stderr, "run %d: the workload's result does not match the host's\n", r + 1);
      return 1;
    }
    instructions = run.instructions;
    rates.push_back(double(run.instructions) / run.seconds / 1e6);
    std::printf("run %d: %llu instructions in %.3f s, %.1f M/s\n", r + 1,
                static_cast<unsigned long long>(run.instructions), run.seconds, rates.back());
  }
  std::sort(rates.begin(), rates.end());
  double median = rates.size() % 2 ? rates[rates.size() / 2]
                                   : (rates[rates.size() / 2 - 1] + rates[rates.size() / 2]) / 2;
  std::printf("%.1f M emulated instructions/s (median of %d runs, range %.1f-%.1f), %llu instructions per run\n",
              median, runs, rates.front(), rates.back(), static_cast<unsigned long long>(instructions));
  return 0;
}
