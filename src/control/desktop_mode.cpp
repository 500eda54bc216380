/*
 * Settles, before the emulator is set up, which folder the process works in, which ROM it starts
 * and whether a running instance takes the files instead. EnterDesktopMode changes the current
 * folder, and the relative names used after it, pilot.rom and the notice marker, depend on that.
 * It also sets the two variables that the demo firmware functions read later.
 */
#include "control/desktop_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "control/data_files.h"
#include "control/instance_handoff.h"

namespace fs = std::filesystem;

namespace {
bool runs_demo = false;
std::string data_folder;
constexpr const char* NoticeMarker = "demo-firmware-notice-shown";
}  // namespace

bool EnterDesktopMode(CommandLine& cl, std::string* error) {
  // Paths the user gave are meant from where they started Tandemo.
  cl.rom = AbsolutePath(cl.rom);
  cl.screenshot = AbsolutePath(cl.screenshot);
  for (std::string& path : cl.install) path = AbsolutePath(path);
  for (std::string& path : cl.files) path = AbsolutePath(path);

  // Kept for DemoFirmwareNotice, which names the folder to the user.
  data_folder = UserDataDirectory();
  if (data_folder.empty()) {
    *error = "neither XDG_DATA_HOME nor HOME is set: no folder for the RAM image";
    return false;
  }
  std::error_code failed;
  // A folder that already exists is no error here; its mode is set to 0700 all the same.
  fs::create_directories(data_folder, failed);
  if (!failed) ::chmod(data_folder.c_str(), 0700);
  if (failed || ::chdir(data_folder.c_str()) != 0) {
    *error = "cannot use the folder " + data_folder + ": " +
             (failed ? failed.message() : std::string(std::strerror(errno)));
    return false;
  }
  runs_demo = false;
  // A relative name, so it is looked for in the data folder just entered. A ROM given by the user
  // takes precedence over both.
  if (cl.rom.empty() && !fs::exists("pilot.rom", failed)) {
    const std::string installed = InstalledDataDirectory();
    const std::string demo = installed.empty() ? "" : installed + "/demo.rom";
    if (!demo.empty() && fs::is_regular_file(demo, failed)) {
      cl.rom = demo;
      runs_demo = true;
    }
  }
  return true;
}

int PrepareStartUp(CommandLine& cl) {
  std::string error;
  if (cl.desktop && !EnterDesktopMode(cl, &error)) {
    std::fprintf(stderr, "tandemo: %s\n", error.c_str());
    return 1;
  }
  if (cl.files.empty()) return -1;
  // Needed without the desktop mode, where the paths are still as typed and the running instance
  // may have another current folder.
  for (std::string& path : cl.files) path = AbsolutePath(path);
  switch (HandFilesToRunningTandemo(cl.files, &error)) {
    case HandOff::NoneRunning: return -1;
    case HandOff::Handed:
      for (const std::string& path : cl.files)
        std::fprintf(stderr, "tandemo: %s handed to the Tandemo already running\n", path.c_str());
      return 0;
    case HandOff::Failed: break;
  }
  std::fprintf(stderr, "tandemo: %s\n", error.c_str());
  return 1;
}

bool DesktopRunsDemoFirmware() { return runs_demo; }

std::string DemoFirmwareNotice() {
  return "Tandemo is running its own demo firmware. To run your device's Palm OS ROM, copy "
         "the ROM image to " + data_folder + "/pilot.rom and start Tandemo again.";
}

bool TakeDemoNoticeTurn() {
  std::error_code ignored;
  if (fs::exists(NoticeMarker, ignored)) return false;
  // Creating the file is what makes later calls return false.
  std::ofstream(NoticeMarker) << "The demo firmware notice has been shown.\n";
  return true;
}
