// tandemo-serial-bench [--bytes N] [--runs R]: the serial link's throughput. The demo
// firmware runs with a pty link and echoes every byte; the benchmark writes N bytes
// (default 1 MB) of a fixed pseudo-random stream into the pty while it reads the echo back,
// checks that every byte came back in order (CRC-32 of both streams) and reports the rate
// in each direction: the median of the runs (default 5) with the range.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/emulator.h"
#include "control/serial_link.h"
#include "hardware/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends one fixed byte stream through a pty and times both the sending and the echo, with a
// writing thread beside the reading one so that neither direction holds up the other. main starts
// the firmware and opens the link, then hands the same data to RunOnce for each run and gathers
// the rates for Summary. A run whose echo is short or different makes the whole benchmark end with
// status 1.
struct Rates {
  double to_device = 0, from_device = 0;  // bytes a second
  bool intact = false;
};

// A xorshift generator whose low byte is the output. From 0x12345678 the first step gives
// 0x87985AA5, so the stream begins with 0xA5. The state must not start at 0, which would stay 0
// for ever.
std::vector<uint8_t> Stream(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  uint32_t x = 0x12345678;
  for (auto& b : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = uint8_t(x);
  }
  return data;
}

Rates RunOnce(const std::string& pty, const std::vector<uint8_t>& data) {
  Rates r;
  // Non-blocking, so a full pty makes write return at once and the sender waits in poll instead.
  int fd = open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::perror(pty.c_str());
    return r;
  }
  const auto start = Clock::now();
  std::atomic<double> sent_seconds{0};
  std::thread sender([&] {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd, data.data() + done, std::min<size_t>(4096, data.size() - done));
      if (n > 0) {
        done += size_t(n);
      } else {
        pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
    // Taken when the last byte was accepted by the pty; the device may still have bytes to read at
    // that moment.
    sent_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  });
  std::vector<uint8_t> echo;
  echo.reserve(data.size());
  auto give_up = start + std::chrono::seconds(120);
  uint8_t buffer[4096];
  // Ends with the full count or after 120 seconds. The poll wakes at least every 100 ms, so the
  // limit is noticed even when nothing arrives.
  while (echo.size() < data.size() && Clock::now() < give_up) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) echo.insert(echo.end(), buffer, buffer + n);
  }
  const double received = std::chrono::duration<double>(Clock::now() - start).count();
  // The join comes before the close because the sender still uses the descriptor, and before
  // sent_seconds is read because the sender sets it last.
  sender.join();
  close(fd);
  r.to_device = double(data.size()) / sent_seconds.load();
  // Counts the bytes that did come back, so a short echo does not inflate the rate.
  r.from_device = double(echo.size()) / received;
  r.intact = echo.size() == data.size() &&
             crc32(0, echo.data(), uInt(echo.size())) == crc32(0, data.data(), uInt(data.size()));
  if (!r.intact)
    std::fprintf(stderr, "echo differs: %zu of %zu bytes came back\n", echo.size(), data.size());
  return r;
}

void Summary(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.0f KB/s over %zu runs (range %.0f-%.0f)\n", what,
              v[v.size() / 2] / 1024, v.size(), v.front() / 1024, v.back() / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  size_t bytes = 1 << 20;
  int runs = 5;
  // Options are read in pairs of name and value. A value that is not a number becomes 0 and is
  // turned away below.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--bytes")) bytes = size_t(std::atoll(argv[i + 1]));
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  if (bytes == 0 || runs < 1) {
    std::fprintf(stderr, "usage: tandemo-serial-bench [--bytes N] [--runs R]\n");
    return 2;
  }
  char folder[] = "/tmp/tandemo-serial-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;  // the RAM image goes there
  SetRomFileName(DEMO_ROM);
  if (int error = EmulatorInit(1024)) {
    std::fprintf(stderr, "%s\n", MemoryErrorText[error]);
    return 1;
  }
  std::string error;
  if (!SerialLinkOpen("pty", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  EmulatorGo();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the firmware boots

  const std::vector<uint8_t> data = Stream(bytes);
  std::vector<double> to_device, from_device;
  bool intact = true;
  for (int run = 0; run < runs; ++run) {
    Rates r = RunOnce(SerialLinkPtyPath(), data);
    // Once false it stays false, so one bad echo decides the exit status however the later runs
    // go.
    intact = intact && r.intact;
    std::printf("run %d: to the device %.0f KB/s, back %.0f KB/s, echo %s\n", run + 1,
                r.to_device / 1024, r.from_device / 1024, r.intact ? "intact" : "DIFFERS");
    to_device.push_back(r.to_device);
    from_device.push_back(r.from_device);
  }
  EmulatorStop();
  SerialLinkClose();
  std::printf("%zu bytes each way through the pty, echoed by the demo firmware\n", bytes);
  Summary("host to device", to_device);
  Summary("device to host", from_device);
  std::string cleanup = std::string("rm -rf ") + folder;
  // The process leaves the folder before it is deleted, as it has been its working folder since
  // the start.
  if (chdir("/") == 0 && std::system(cleanup.c_str()) != 0) return 1;
  return intact ? 0 : 1;
}
