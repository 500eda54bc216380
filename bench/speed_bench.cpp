// tandemo-speed-bench: a device program counting system ticks (100 a second of device time)
// in a busy loop, run for a few seconds of host time at each speed. At speed 1 the device
// keeps real time: 100 ticks a second of host time. Prints the median and range of five runs
// per speed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "control/emulator.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

constexpr uint32_t Ticks = 0x10001000;

bool LoadProgram(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), {});
  image.resize(image.size() + (image.size() & 1));
  for (size_t i = 0; i < image.size() && i / 2 < RomBytes / 2; i += 2)
    RomImage[i / 2] = uint16_t((image[i] << 8) | image[i + 1]);
  return true;
}

// Ticks a second of host time over `seconds` at `speed`.
double TicksPerSecond(int speed, double seconds) {
  DevicePutLong(Ticks, 0);
  SetDeviceSpeed(speed);
  HardwareReset();
  CpuReset();
  RunState.store(RunRunning);
  std::thread stopper([seconds] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    RunState.store(RunStopped);
  });
  auto start = std::chrono::steady_clock::now();
  CpuRun();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stopper.join();
  return DeviceGetLong(Ticks) / took;
}

}  // namespace

int main() {
  MemoryInitBlank(1024 * 1024);
  if (!LoadProgram(BUSY_TICK_PROGRAM)) {
    std::fprintf(stderr, "cannot read %s\n", BUSY_TICK_PROGRAM);
    return 1;
  }
  for (int speed : {1, 2, 4, 0}) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(TicksPerSecond(speed, 2.0));
    std::sort(runs.begin(), runs.end());
    std::printf("speed %-3s %8.1f ticks per host second (median of 5; range %.1f to %.1f)\n",
                speed ? std::to_string(speed).c_str() : "max", runs[2], runs.front(), runs.back());
  }
  return 0;
}
