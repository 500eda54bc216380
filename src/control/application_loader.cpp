#include "control/application_loader.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "control/device_call.h"
#include "control/emulator.h"
#include "control/headless.h"
#include "hardware/host_access.h"

namespace {

constexpr int SystemCallVector = 47;  // TRAP #15
std::atomic<uint32_t> system_call_limit_ms{5000};

void PrintLoadMessage(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Seconds(uint32_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g second%s", milliseconds / 1000.0,
                milliseconds == 1000 ? "" : "s");
  return text;
}

std::string CallFailureMessage(DeviceCallStatus status) {
  switch (status) {
    case DeviceCallStatus::NotAtTrap:
    case DeviceCallStatus::CannotPatch:
      return "The device's system call could not be taken over, so nothing was installed.";
    case DeviceCallStatus::NoReturn:
      return "The device did not return from a system call within " +
             Seconds(TrapReturnLimitMs()) +
             ". The installation was abandoned and the device's registers were put back.";
    case DeviceCallStatus::StoppedInside:
      return "The device stopped inside a system call. The installation was abandoned and "
             "the device's registers were put back.";
    case DeviceCallStatus::Returned:
      break;
  }
  return {};
}

// How the device was brought to a system call.
enum class Halt { Caught, HeldAtTrap, Refused };

// Stops the running device at its next system call, or accepts a device already stopped on
// one. On refusal *message says why; the device is then left as it was. The system-call
// catch mark is clear when this returns.
Halt StopAtSystemCall(std::string* message) {
  const DeviceCpuAccess& cpu = CurrentDeviceCpuAccess();
  if (EmulatorIsStopped()) {
    RegisterSnapshot regs{};
    cpu.get_registers(&regs);
    if (DeviceGetWord(regs.pc) == Trap15Opcode) return Halt::HeldAtTrap;
    *message = "The device is stopped away from a system call (in the debugger). "
               "Let it run before loading an application.";
    return Halt::Refused;
  }
  cpu.set_exception_catch(SystemCallVector, 1);
  bool stopped = EmulatorWaitStoppedFor(SystemCallLimitMs());
  cpu.set_exception_catch(SystemCallVector, 0);
  // The device may have stopped between the end of the wait and the clearing of the mark.
  if (!stopped) stopped = EmulatorIsStopped();
  if (!stopped) {
    *message = "The device did not reach a system call within " + Seconds(SystemCallLimitMs()) +
               ", so nothing was installed.";
    return Halt::Refused;
  }
  if (EmulatorGetRunState() != RunException + SystemCallVector) {
    *message = "The device stopped before it reached a system call, so nothing was installed.";
    return Halt::Refused;
  }
  return Halt::Caught;
}

// Runs the three database routines, noting each that returns in *calls; returns the error
// code, or sets *failure when a call itself failed.
uint32_t RunInstallCalls(DeviceCallStatus* failure, std::vector<InstallCall>* calls) {
  uint32_t database_id;
  {
    DeviceCall call;
    call.PushLong(ImageDeviceAddress);
    call.PushWord(0);
    if ((*failure = call.CallTrap(TrapDmFindDatabase)) != DeviceCallStatus::Returned) return 0;
    database_id = call.CallResult();
    calls->push_back({TrapDmFindDatabase, database_id});
  }
  // Error codes are 16-bit; the upper half of D0 is not part of the result.
  uint32_t error = 0;
  if (database_id != 0) {
    DeviceCall call;
    call.PushLong(database_id);
    call.PushWord(0);
    if ((*failure = call.CallTrap(TrapDmDeleteDatabase)) != DeviceCallStatus::Returned) return 0;
    calls->push_back({TrapDmDeleteDatabase, call.CallResult()});
    error = call.CallResult() & 0xFFFF;
  }
  if (error == 0) {
    DeviceCall call;
    call.PushLong(ImageDeviceAddress);
    if ((*failure = call.CallTrap(TrapDmCreateDatabaseFromImage)) != DeviceCallStatus::Returned)
      return 0;
    calls->push_back({TrapDmCreateDatabaseFromImage, call.CallResult()});
    error = call.CallResult() & 0xFFFF;
  }
  return error;
}

}  // namespace

void (*ShowLoadMessage)(const std::string& text) = PrintLoadMessage;
void (*AddRecentAppHook)(const std::string& path) = nullptr;

uint32_t SystemCallLimitMs() { return system_call_limit_ms.load(); }
void SetSystemCallLimitMs(uint32_t milliseconds) { system_call_limit_ms.store(milliseconds); }

std::string LoadResultMessage(uint32_t error) {
  switch (error) {
    case 0:
      return "Application loaded successfully!";
    case DeviceErrorNotEnoughMemory:
      return "That application is too large to be loaded into Dynamic RAM right now.";
    case DeviceErrorDatabaseOpen:
      return "That application is currently in use.\nSwitch to another application before "
             "loading.";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown error 0x%x loading application.", unsigned(error));
      return text;
    }
  }
}

LoadResult InstallApplicationFile(const std::string& path) {
  LoadResult result;
  std::vector<uint8_t> file;
  std::string reason;
  if (!ReadApplicationFile(path, &file, &reason)) {
    result.message = "Could not load \"" + path + "\": " + reason + ".";
    return result;
  }
  if (const char* damage = CheckDatabaseImage(file)) {
    result.message = "\"" + path + "\" is not a valid Palm application: " + damage + ".";
    return result;
  }
  std::vector<uint8_t> block = BuildImageBlock(file);

  const DeviceCpuAccess& cpu = CurrentDeviceCpuAccess();
  // A mark the debugger set stays clear during the installation (the calls run TRAP #15
  // themselves) and is put back afterwards.
  const int previous_mark = cpu.set_exception_catch(SystemCallVector, 0);
  const int32_t previous_state = EmulatorGetRunState();
  const Halt halt = StopAtSystemCall(&result.message);
  if (halt == Halt::Refused) {
    cpu.set_exception_catch(SystemCallVector, previous_mark);
    return result;
  }

  SetHostWindow(block.data(), block.size());
  DeviceCallStatus failure = DeviceCallStatus::Returned;
  const uint32_t error = RunInstallCalls(&failure, &result.calls);
  SetHostWindow(nullptr, 0);

  cpu.set_exception_catch(SystemCallVector, previous_mark);
  if (halt == Halt::Caught) {
    EmulatorGo();
  } else {
    // Stopped by someone else (the debugger): it stays stopped, for the same reason.
    RunState.store(previous_state);
  }
  if (failure != DeviceCallStatus::Returned) {
    result.message = CallFailureMessage(failure);
    return result;
  }
  result.installed = error == 0;
  result.message = LoadResultMessage(error);
  return result;
}

bool LoadApplication(const std::string& path) {
  LoadResult result = InstallApplicationFile(path);
  if (ShowLoadMessage) ShowLoadMessage(result.message);
  return result.installed;
}

bool LoadApplicationAndRemember(const std::string& path) {
  // The path is a copy: the recent list it may come from changes below.
  const std::string installed_path = path;
  if (!LoadApplication(installed_path)) return false;
  if (AddRecentAppHook) AddRecentAppHook(installed_path);
  return true;
}

namespace {

// Time the device gets after start-up to finish booting before the first installation.
constexpr auto HeadlessBootTime = std::chrono::milliseconds(1000);

bool InstallFromCommandLine(const CommandLine& cl) {
  if (cl.install.empty()) return true;
  if (!EmulatorIsStopped()) std::this_thread::sleep_for(HeadlessBootTime);
  bool all_installed = true;
  for (const std::string& path : cl.install) {
    LoadResult result = InstallApplicationFile(path);
    PrintLoadMessage(result.message);
    if (result.installed) {
      if (AddRecentAppHook) AddRecentAppHook(path);
    } else {
      all_installed = false;
    }
  }
  return all_installed;
}

void InstallHandedFile(const std::string& path) {
  LoadResult result = InstallApplicationFile(path);
  PrintLoadMessage(result.message);
  if (result.installed && AddRecentAppHook) AddRecentAppHook(path);
}

}  // namespace

void AttachApplicationLoaderToHeadless() {
  HeadlessAfterStart = InstallFromCommandLine;
  HeadlessHandedFile = InstallHandedFile;
}
