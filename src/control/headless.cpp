#include "control/headless.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "control/emulator.h"
#include "control/serial_link.h"
#include "control/settings.h"
#include "cpu/cpu.h"
#include "hardware/memory.h"

void (*HeadlessPoll)() = nullptr;
bool (*HeadlessStart)(const CommandLine&) = nullptr;
bool (*HeadlessAfterStart)(const CommandLine&) = nullptr;
bool (*HeadlessAtExit)(const CommandLine&) = nullptr;

namespace {
std::atomic<bool> exit_requested{false};
extern "C" void OnSignal(int) { exit_requested.store(true); }
}  // namespace

void RequestHeadlessExit() { exit_requested.store(true); }

bool StartEmulator(const CommandLine& cl) {
  ReadSettings(&LiveSettings);
  if (!cl.rom.empty()) SetRomFileName(cl.rom.c_str());
  uint32_t ram_kb = cl.ram_size_set ? cl.ram_size_kb : LiveSettings.RamSize;
  int error = EmulatorInit(ram_kb);
  if (error) {
    std::fprintf(stderr, "%s\n", MemoryErrorText[error]);
    return false;
  }
  std::string message;
  SerialLinkStart(SerialLinkChoice(cl, LiveSettings.CommPort), &message);
  if (!message.empty()) std::fprintf(stderr, "tandemo: %s\n", message.c_str());
  return true;
}

int RunHeadless(const CommandLine& cl) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!StartEmulator(cl)) return 1;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const uint64_t first_count = CpuInstructionCount();
  bool run = HeadlessStart ? HeadlessStart(cl) : !cl.debug;
  if (run) EmulatorGo();
  bool ok = !HeadlessAfterStart || HeadlessAfterStart(cl);

  const auto limit = std::chrono::duration<double>(cl.seconds);
  while (!exit_requested.load()) {
    if (cl.seconds > 0 && Clock::now() - start >= limit) break;
    if (HeadlessPoll) HeadlessPoll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  EmulatorStop();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (HeadlessAtExit && !HeadlessAtExit(cl)) ok = false;
  SaveRamImage();
  SerialLinkClose();
  const uint64_t executed = CpuInstructionCount() - first_count;
  std::fprintf(stderr, "executed %llu instructions in %.2f s, %.1f MIPS\n",
               static_cast<unsigned long long>(executed), elapsed,
               elapsed > 0 ? double(executed) / elapsed / 1e6 : 0.0);
  return ok ? 0 : 1;
}
