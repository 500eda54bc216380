#include "control/application_loader.h"

#include <cstdio>
#include <vector>

#include "control/device_call.h"
#include "control/emulator.h"
#include "control/headless.h"
#include "hardware/host_access.h"

namespace {

void PrintLoadMessage(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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

  DeviceCallStatus failure = DeviceCallStatus::Returned;
  uint32_t error = 0;
  {
    SystemCallHold hold("so nothing was installed", "loading an application");
    if (!hold.Held()) {
      result.message = hold.Refusal();
      return result;
    }
    SetHostWindow(block.data(), block.size());
    error = RunInstallCalls(&failure, &result.calls);
    SetHostWindow(nullptr, 0);
  }
  if (failure != DeviceCallStatus::Returned) {
    result.message = CallFailureMessage(failure, "The installation", "so nothing was installed");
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

bool InstallFromCommandLine(const CommandLine& cl) {
  if (cl.install.empty()) return true;
  WaitForHeadlessBoot();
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
