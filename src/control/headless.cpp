/*
 * Carries a windowless session from the command line to a process status. StartEmulator prepares
 * the device, then RunHeadless starts it, polls until something ends the run, and takes everything
 * down in a fixed order. Other front ends take part through function pointers that are tested for
 * null before each call, so a session also works with none set. Signals and RequestHeadlessExit
 * share one atomic flag, which the wait loop reads on each pass.
 */
#include "control/device_time.h"
#include "control/headless.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "control/desktop_mode.h"
#include "control/autosave.h"
#include "control/emulator.h"
#include "control/instance_handoff.h"
#include "control/repeatable_run.h"
#include "control/serial_link.h"
#include "control/settings.h"
#include "control/snapshot.h"
#include "control/watched_folder.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"

void (*HeadlessPoll)() = nullptr;
bool (*HeadlessStart)(const CommandLine&) = nullptr;
bool (*HeadlessAfterStart)(const CommandLine&) = nullptr;
bool (*HeadlessAtExit)(const CommandLine&) = nullptr;
void (*HeadlessReleaseDevice)() = nullptr;
void (*HeadlessBeforeStop)() = nullptr;
void (*HeadlessSaveFailed)(const char* message) = nullptr;

namespace {
// Goes from false to true and is not reset here, so a request made before the wait loop begins
// still ends it at its first test.
std::atomic<bool> exit_requested{false};
extern "C" void OnSignal(int) { exit_requested.store(true); }
}  // namespace

void RequestHeadlessExit() { exit_requested.store(true); }
bool HeadlessExitRequested() { return exit_requested.load(); }
int (*HeadlessFinalStatus)(int status) = nullptr;

void WaitForHeadlessBoot() {
  // Time the device gets after start-up to finish booting.
  constexpr auto BootTime = std::chrono::milliseconds(1000);
  static std::atomic<bool> waited{false};
  // The exchange lets a single caller through to the sleep; a later or concurrent caller returns
  // at once, without waiting for the first one's sleep to finish.
  if (waited.exchange(true) || EmulatorIsStopped()) return;
  std::this_thread::sleep_for(BootTime);
}
void (*HeadlessHandedFile)(const std::string& path) = nullptr;
void (*HeadlessWatchedFile)(const std::string& path) = nullptr;

std::string AutoloadFolderChoice(const CommandLine& cl) {
  // Testing autoload_set instead of an empty string lets an empty folder on the command line
  // override a stored one, which leaves the run without a watched folder.
  return cl.autoload_set ? cl.autoload : std::string(LiveSettings.AutoloadFolder);
}

bool StartEmulator(const CommandLine& cl) {
  ReadSettings(&LiveSettings);
  if (!cl.rom.empty()) SetRomFileName(cl.rom.c_str());
  uint32_t ram_kb = cl.ram_size_set ? cl.ram_size_kb : LiveSettings.RamSize;
  ChooseDeviceTime(cl, LiveSettings, false);
  int error = EmulatorInit(ram_kb);
  if (error) {
    std::fprintf(stderr, "%s\n", StartupErrorMessage(error).c_str());
    return false;
  }
  std::string reason;
  if (!cl.load_state.empty() && !LoadSnapshot(cl.load_state, &reason)) {
    std::fprintf(stderr, "tandemo: cannot load the snapshot %s: %s\n", cl.load_state.c_str(),
                 reason.c_str());
    return false;
  }
  // Comes after the snapshot is loaded, so the repeatable run starts from the restored state.
  if (!StartRepeatableRun(cl, true, &reason)) {
    std::fprintf(stderr, "tandemo: %s\n", reason.c_str());
    return false;
  }
  StartAutosave(AutosavePeriod(cl));
  std::string message;
  SerialLinkStart(SerialLinkChoice(cl, LiveSettings.CommPort), &message);
  // A serial link message is only printed; start-up still succeeds.
  if (!message.empty()) std::fprintf(stderr, "tandemo: %s\n", message.c_str());
  return true;
}

uint32_t AutosavePeriod(const CommandLine& cl) {
  return cl.autosave_set ? cl.autosave_seconds : LiveSettings.Autosave;
}

int RunHeadless(const CommandLine& given) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Files named without an option are installed as --install does.
  CommandLine cl = given;
  // Files given with --install stay ahead of those named without an option.
  cl.install.insert(cl.install.end(), cl.files.begin(), cl.files.end());
  if (!StartEmulator(cl)) return 1;
  if (DesktopRunsDemoFirmware() && TakeDemoNoticeTurn())
    std::fprintf(stderr, "tandemo: %s\n", DemoFirmwareNotice().c_str());
  ListenForHandedFiles();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Read after start-up, so the closing summary counts only what runs from here on.
  const uint64_t first_count = CpuInstructionCount();
  bool run = HeadlessStart ? HeadlessStart(cl) : !cl.debug;
  // Set before the device is started, so that it cannot run past the limit unnoticed.
  if (cl.instructions) SetInstructionLimit(cl.instructions);
  if (run) EmulatorGo();
  // A failure here only marks the status; the session still runs on. The time this work takes
  // counts towards cl.seconds, as the clock was read before it.
  bool ok = !HeadlessAfterStart || HeadlessAfterStart(cl);
  const std::string watched = AutoloadFolderChoice(cl);
  std::string watch_message;
  if (!watched.empty() && !StartWatchingFolder(watched, &watch_message))
    std::fprintf(stderr, "tandemo: %s\n", watch_message.c_str());

  const auto limit = std::chrono::duration<double>(cl.seconds);
  while (!exit_requested.load()) {
    // Zero seconds means no time limit.
    if (cl.seconds > 0 && Clock::now() - start >= limit) break;
    // The instruction limit, or the end of a replayed script or of the monkey's events.
    if (InstructionLimitReached()) break;
    if (RepeatableRunOver(stderr)) {
      ok = false;  // the monkey found a fault
      break;
    }
    if (HeadlessPoll) HeadlessPoll();
    for (const std::string& path : TakeHandedFiles())
      if (HeadlessHandedFile) HeadlessHandedFile(path);
    for (const std::string& path : TakeReadyWatchedFiles())
      if (HeadlessWatchedFile) HeadlessWatchedFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The sources of new work are closed first, while the device still runs, so no file is taken up
  // during the steps below. From here on a failed step clears ok instead of returning, so the
  // later saves still take place.
  StopWatchingFolder();
  StopListeningForHandedFiles();
  StopAutosave();
  if (HeadlessBeforeStop) HeadlessBeforeStop();
  EndRepeatableRun();
  EmulatorStop();
  if (HeadlessReleaseDevice) HeadlessReleaseDevice();
  // Taken before the exit work and the saves, so their time does not lower the reported speed.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (HeadlessAtExit && !HeadlessAtExit(cl)) ok = false;
  std::string reason;
  if (!FinishRepeatableRun(stderr, &reason)) {
    std::fprintf(stderr, "tandemo: %s\n", reason.c_str());
    ok = false;
  }
  if (!cl.save_state.empty() && !SaveSnapshot(cl.save_state, &reason)) {
    std::fprintf(stderr, "tandemo: %s\n", reason.c_str());
    ok = false;
  }
  // A session whose RAM could not be saved is a failed run, whatever else went well.
  if (!SaveRamImage()) {
    ok = false;
    if (HeadlessSaveFailed) HeadlessSaveFailed(RamImageSaveError().c_str());
  }
  SerialLinkClose();
  // For example, 30,000,000 instructions in 2 s are reported as 15.0 MIPS.
  const uint64_t executed = CpuInstructionCount() - first_count;
  std::fprintf(stderr, "executed %llu instructions in %.2f s, %.1f MIPS\n",
               static_cast<unsigned long long>(executed), elapsed,
               elapsed > 0 ? double(executed) / elapsed / 1e6 : 0.0);
  // The hook gets 0 or 1 and its answer replaces that status; a failed start-up returned 1 earlier
  // without asking it.
  return HeadlessFinalStatus ? HeadlessFinalStatus(ok ? 0 : 1) : ok ? 0 : 1;
}
