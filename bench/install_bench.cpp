// tandemo-install-bench [--runs R] [--records N] [--record-bytes B]: installing a record
// database of about 1 MB (default 1000 records of 1000 bytes) into the demo firmware on an
// 8 MB device, record by record through the device's own data manager. Each run installs
// the file (replacing the one before) and prints the median throughput in KB/s with the
// range, and the median time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/emulator.h"
#include "hardware/memory.h"
#include "hardware/whole_file.h"

namespace {

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

// A record database laid out by hand: header, record list, gap, records.
std::vector<uint8_t> RecordDatabase(size_t records, size_t record_bytes) {
  std::vector<uint8_t> b(78 + 8 * records + 2, 0);
  std::memcpy(b.data(), "Bench DB", 8);
  Put(b, 60, 0x44415441, 4);  // 'DATA'
  Put(b, 64, 0x42656E63, 4);  // 'Benc'
  Put(b, 76, uint32_t(records), 2);
  for (size_t r = 0; r < records; ++r) {
    Put(b, 78 + 8 * r, uint32_t(b.size()), 4);
    Put(b, 78 + 8 * r + 4, uint32_t(0x100000 + r), 4);
    for (size_t i = 0; i < record_bytes; ++i) b.push_back(uint8_t(r + i));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  size_t records = 1000, record_bytes = 1000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--records") && i + 1 < argc) records = size_t(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--record-bytes") && i + 1 < argc) record_bytes = size_t(std::atol(argv[++i]));
    else {
      std::fprintf(stderr, "usage: tandemo-install-bench [--runs R] [--records N] [--record-bytes B]\n");
      return 2;
    }
  }
  char folder[] = "/tmp/tandemo-install-bench-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) {
    std::perror("tandemo-install-bench");
    return 1;
  }
  SetRomFileName(DEMO_ROM);
  if (EmulatorInit(8192) != 0) {
    std::fprintf(stderr, "tandemo-install-bench: cannot start the demo firmware %s\n", DEMO_ROM);
    return 1;
  }
  EmulatorGo();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // boot

  const std::vector<uint8_t> file = RecordDatabase(records, record_bytes);
  const std::string path = std::string(folder) + "/bench.pdb";
  if (!WriteWholeFile(path, file.data(), file.size()).ok) return 1;
  std::vector<double> kbps, seconds;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const LoadResult result = InstallApplicationFile(path);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.installed) {
      std::fprintf(stderr, "tandemo-install-bench: %s\n", result.message.c_str());
      return 1;
    }
    seconds.push_back(s);
    kbps.push_back(double(file.size()) / 1024 / s);
  }
  EmulatorStop();
  std::sort(kbps.begin(), kbps.end());
  std::sort(seconds.begin(), seconds.end());
  std::printf("install of %zu KB (%zu records of %zu bytes), 8 MB device, %d runs:\n", file.size() / 1024,
              records, record_bytes, runs);
  std::printf("  throughput %.0f KB/s median (range %.0f to %.0f), %.2f s median\n", kbps[kbps.size() / 2],
              kbps.front(), kbps.back(), seconds[seconds.size() / 2]);
  ::unlink(path.c_str());
  ::unlink("pilot8192.ram");
  ::unlink("pilot8192.ram.lock");
  ::rmdir(folder);
  return 0;
}
