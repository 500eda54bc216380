// tandemo-snapshot-bench [--runs R] [--folder DIR]: saving and loading the snapshot of a
// machine with 1 MB of RAM, through a file in DIR (default: the current folder) written the
// crash-safe way. Prints, for saving and for loading, the median time of the runs (default
// 15) with the range, and the file's size.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/snapshot.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"

namespace {

struct Summary {
  double median, low, high;
};

Summary Summarize(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string folder = ".";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc) folder = argv[++i];
    else {
      std::fprintf(stderr, "usage: tandemo-snapshot-bench [--runs R] [--folder DIR]\n");
      return 2;
    }
  }
  constexpr uint32_t Ram = 1 << 20;
  MemoryInitBlank(Ram);
  HardwareReset();
  CpuReset();
  for (uint32_t k = 0; k < Ram / 2; ++k) RamImage[k] = uint16_t(k * 2654435761u >> 7);

  const std::string path = folder + "/tandemo-bench-" + std::to_string(::getpid()) + ".tsnap";
  std::vector<double> save_ms, load_ms;
  std::string error;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    if (!SaveSnapshot(path, &error)) {
      std::fprintf(stderr, "tandemo-snapshot-bench: %s\n", error.c_str());
      return 1;
    }
    save_ms.push_back(Milliseconds(start));
    start = std::chrono::steady_clock::now();
    if (!LoadSnapshot(path, &error)) {
      std::fprintf(stderr, "tandemo-snapshot-bench: %s\n", error.c_str());
      ::unlink(path.c_str());
      return 1;
    }
    load_ms.push_back(Milliseconds(start));
  }
  const size_t size = EncodeSnapshot().size();
  ::unlink(path.c_str());
  Summary save = Summarize(save_ms), load = Summarize(load_ms);
  std::printf("snapshot of a 1 MB machine (%zu bytes), %d runs in %s\n", size, runs, folder.c_str());
  std::printf("save: median %.2f ms (%.2f .. %.2f)\n", save.median, save.low, save.high);
  std::printf("load: median %.2f ms (%.2f .. %.2f)\n", load.median, load.low, load.high);
  return 0;
}
