// tandemo-autosave-bench [--pauses N]: what a periodic save costs the running device. The
// benchmark workload runs on the emulation thread while the host takes N copies of 1 MB of
// RAM through paused work, as the autosave thread does. Prints the device's pause (the copy,
// during which the machine stands still) and the time from the request to the device running
// on, as medians with ranges in microseconds, and then the time of whole periodic saves
// (pause, copy and the crash-safe write of the image) in a temporary folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_rom.h"
#include "control/autosave.h"
#include "control/emulator.h"
#include "hardware/memory.h"
#include "workload.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  std::printf("%s: median %.1f us (range %.1f-%.1f, %zu samples)\n", what, median, values.front(),
              values.back(), n);
}

}  // namespace

int main(int argc, char** argv) {
  int pauses = 200;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pauses") && i + 1 < argc) pauses = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--pauses N]\n", argv[0]);
      return 2;
    }
  }
  if (pauses < 1) return 2;

  // A folder of its own for the image the whole saves write.
  char folder[] = "/tmp/tandemo-autosave-bench-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
  if (FILE* rom = std::fopen("pilot.rom", "wb")) {
    std::vector<uint8_t> bytes(RomBytes, 0);
    std::memcpy(bytes.data(), BenchRom, std::min<size_t>(BenchRomSize, RomBytes));
    std::fwrite(bytes.data(), 1, bytes.size(), rom);
    std::fclose(rom);
  }
  if (int error = EmulatorInit(1024)) {
    std::fprintf(stderr, "%s\n", StartupErrorMessage(error).c_str());
    return 1;
  }
  DevicePutLong(BENCH_MAILBOX, 0x7FFFFFFF);  // iterations enough to outlast the benchmark
  EmulatorGo();

  std::unique_ptr<uint16_t[]> copy(new uint16_t[RamBytes / 2]);
  std::vector<double> stood_still, request_to_run;
  for (int i = 0; i < pauses; ++i) {
    double copy_us = 0;
    auto asked = Clock::now();
    bool ok = EmulatorRunPaused(
        [&] {
          auto start = Clock::now();
          std::memcpy(copy.get(), RamImage, RamBytes);
          copy_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        },
        1000);
    double total_us = std::chrono::duration<double, std::micro>(Clock::now() - asked).count();
    if (!ok) {
      std::fprintf(stderr, "pause %d was refused\n", i + 1);
      return 1;
    }
    stood_still.push_back(copy_us);
    request_to_run.push_back(total_us);
  }
  std::printf("1 MB of RAM, %d pauses while the workload runs\n", pauses);
  Report("device stands still (the copy)", stood_still);
  Report("request to running on", request_to_run);

  std::vector<double> saves;
  for (int i = 0; i < 10; ++i) {
    auto start = Clock::now();
    if (!AutosaveNow()) return 1;
    saves.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report("whole periodic save (pause, copy, write, flush, rename)", saves);
  EmulatorStop();
  std::filesystem::remove_all(folder);
  return 0;
}
