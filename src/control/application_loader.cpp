/*
 * Installs database files into the running device and turns every outcome into a LoadResult, whose
 * message the callers show or print. InstallApplicationFile sends an archive through
 * InstallArchive, which calls back into InstallDatabaseBytes for each entry, and reads other files
 * whole before handing them to that same function. InstallDatabaseBytes checks the bytes and picks
 * a route by size: one image block in the host window, or InstallInParts through a DataManager.
 * Both routes take a SystemCallHold before their first device call and keep it past the last.
 */
#include "control/application_loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "control/archive_install.h"
#include "control/data_manager.h"
#include "control/database_install.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "control/headless.h"
#include "control/watched_folder.h"
#include "hardware/host_access.h"

namespace {

void PrintLoadMessage(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed at once so that a progress line is seen before the long installation it announces,
  // even when the output is a pipe.
  std::fflush(stdout);
}

// Runs the three database routines, noting each that returns in *calls; returns the error
// code, or sets *failure when a call itself failed.
uint32_t RunInstallCalls(DeviceCallStatus* failure, std::vector<InstallCall>* calls) {
  uint32_t database_id;
  {
    DeviceCall call;
    // Arguments go on the stack last to first: the name's address, then card number 0. The image's
    // address serves as the name because the file begins with its zero-terminated database name.
    call.PushLong(ImageDeviceAddress);
    call.PushWord(0);
    // The 0 returned on a failed call looks like success, so the caller must look at *failure
    // before the error code.
    if ((*failure = call.CallTrap(TrapDmFindDatabase)) != DeviceCallStatus::Returned) return 0;
    database_id = call.CallResult();
    calls->push_back({TrapDmFindDatabase, database_id});
  }
  // Error codes are 16-bit; the upper half of D0 is not part of the result.
  uint32_t error = 0;
  // An id of 0 means that the device has no database of this name; the deletion is left out and
  // error stays 0.
  if (database_id != 0) {
    DeviceCall call;
    call.PushLong(database_id);
    call.PushWord(0);
    if ((*failure = call.CallTrap(TrapDmDeleteDatabase)) != DeviceCallStatus::Returned) return 0;
    calls->push_back({TrapDmDeleteDatabase, call.CallResult()});
    error = call.CallResult() & 0xFFFF;
  }
  // Creation runs only when no older database is left. If the deletion was refused, for example
  // with 0x0205 for an open database, that code is returned and the old database stays.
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

constexpr const char* NothingInstalled = "so nothing was installed";

// A file too large for the image block: record by record. Returns the message.
std::string InstallInParts(const std::string& path, const DatabaseContents& db, uint64_t file_bytes,
                           const InstallProgress& progress, LoadResult* result) {
  // Held until the function returns, so the device does not run on between the search, the
  // deletion and the writing of the records.
  SystemCallHold hold(NothingInstalled, "loading an application");
  if (!hold.Held()) return hold.Refusal();
  DataManager dm("The installation", NothingInstalled);
  const uint32_t old_id = dm.Find(db.name);
  // An id is meaningful only while the DataManager is not broken, so a broken search is neither
  // recorded nor followed by a deletion.
  if (!dm.Broken()) result->calls.push_back({TrapDmFindDatabase, old_id});
  if (old_id && !dm.Broken()) {
    // Here the arguments stand in the routine's declared order, card number then id, the reverse
    // of the pushes in RunInstallCalls.
    const uint32_t d0 = dm.Call(TrapDmDeleteDatabase, {{2, 0}, {4, old_id}}).d0;
    if (!dm.Broken()) {
      result->calls.push_back({TrapDmDeleteDatabase, d0});
      // The call itself worked but the device refused it. The low 16 bits hold the error, so
      // 0x12340205 is reported as 0x0205, while calls keeps the whole D0.
      if (d0 & 0xFFFF) return LoadResultMessage(d0 & 0xFFFF);
    }
  }
  if (dm.Broken()) return dm.BrokenMessage();
  PartsResult parts = InstallDatabaseInParts(dm, db, file_bytes, progress);
  if (!parts.installed) {
    // The message may already be a full sentence; a second full stop is not added.
    const bool sentence = !parts.message.empty() && parts.message.back() == '.';
    return "Could not install \"" + path + "\": " + parts.message + (sentence ? "" : ".");
  }
  result->installed = true;
  return LoadResultMessage(0);
}

}  // namespace

void (*ShowLoadMessage)(const std::string& text) = PrintLoadMessage;
void (*AddRecentAppHook)(const std::string& path) = nullptr;
void (*ArchiveProgressHook)(const std::string& name, size_t index, size_t count) = nullptr;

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
      // The longest text, with eight hex digits, takes 45 characters and fits. Leading zeros are
      // not printed: 0x0219 appears as 0x219.
      char text[64];
      std::snprintf(text, sizeof text, "Unknown error 0x%x loading application.", unsigned(error));
      return text;
    }
  }
}

LoadResult InstallApplicationFile(const std::string& path, const InstallProgress& progress) {
  LoadResult result;
  if (IsZipArchive(path)) {
    const ArchiveReport report = InstallArchive(
        path,
        [&](const std::string& name, const std::vector<uint8_t>& bytes, std::string* message) {
          // Only the message and the outcome of an entry are passed on, so an archive's LoadResult
          // has an empty calls list. Progress within an entry is not reported, only the start of
          // each through ArchiveProgressHook.
          LoadResult one = InstallDatabaseBytes(name, bytes, nullptr);
          *message = one.message;
          return one.installed;
        },
        [&](const std::string& name, size_t index, size_t count) {
          if (ArchiveProgressHook) ArchiveProgressHook(name, index, count);
        });
    // Skipped entries do not count against the archive, but one failure does: with three installed
    // and one failed this is false, although the three stay on the device.
    result.installed = report.opened && report.failed.empty() && !report.installed.empty();
    result.message = ArchiveSummaryText(path, report);
    return result;
  }
  std::vector<uint8_t> file;
  std::string reason;
  if (!ReadApplicationFile(path, &file, &reason)) {
    result.message = "Could not load \"" + path + "\": " + reason + ".";
    return result;
  }
  return InstallDatabaseBytes(path, file, progress);
}

LoadResult InstallDatabaseBytes(const std::string& path, const std::vector<uint8_t>& file,
                                const InstallProgress& progress) {
  LoadResult result;
  // All checks of the bytes come before either route takes its hold, so a refused file leaves the
  // device undisturbed.
  if (const char* damage = CheckDatabaseImage(file)) {
    result.message = "\"" + path + "\" is not a valid Palm application: " + damage + ".";
    return result;
  }
  if (file.size() > MaxApplicationFileBytes()) {
    DatabaseContents db;
    std::string reason;
    if (!ParseDatabaseFile(file, &db, &reason)) {
      result.message = "\"" + path + "\" is not a valid Palm application: " + reason + ".";
      return result;
    }
    // Names an entry that is too large for a chunk; empty when they all fit.
    const std::string oversized = OversizedEntry(db);
    if (!oversized.empty()) {
      result.message = "\"" + path + "\" cannot be installed: " + oversized + ".";
      return result;
    }
    result.message = InstallInParts(path, db, file.size(), progress, &result);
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
    // The block is declared outside this scope, so its bytes are still there when the window is
    // emptied. That happens before the hold ends, so the device does not resume with the file
    // still in its address space.
    SetHostWindow(block.data(), block.size());
    error = RunInstallCalls(&failure, &result.calls);
    SetHostWindow(nullptr, 0);
  }
  // Tested before error, which is 0 after a failed call and would otherwise be reported as
  // success.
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

void InstallWatchedFile(const std::string& path, void (*show)(const std::string& text),
                        const std::function<LoadResult(const std::string&)>& install) {
  const LoadResult result = install ? install(path) : InstallApplicationFile(path);
  show(path + ": " + result.message);
  std::string message;
  // The file is settled after a failure as well as after a success; a second line is shown only
  // when settling it went wrong.
  if (!SettleWatchedFile(path, result.installed, result.message, &message)) show(message);
}

namespace {

// Headless progress: a line before each file that takes a while (an archive, or a database
// installed record by record), and one per database of an archive.
void SayWhatIsInstalled(const std::string& path) {
  // A failed stat prints nothing here; the installation that follows gives the reason. The size
  // limit is the one by which InstallDatabaseBytes chooses its route.
  struct stat info {};
  if (IsZipArchive(path)) {
    PrintLoadMessage("Installing the archive " + path + "...");
  } else if (::stat(path.c_str(), &info) == 0 && uint64_t(info.st_size) > MaxApplicationFileBytes()) {
    // Rounded up to whole KB: 70000 bytes are shown as 69 KB.
    PrintLoadMessage("Installing " + path + " (" + std::to_string((uint64_t(info.st_size) + 1023) / 1024) +
                     " KB, record by record)...");
  }
}

void SayArchiveEntry(const std::string& name, size_t index, size_t count) {
  PrintLoadMessage("  " + name + " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")");
}

bool InstallFromCommandLine(const CommandLine& cl) {
  if (cl.install.empty()) return true;
  // The device must have started before its system calls can be used. Without files to install,
  // the function has returned above and does not wait.
  WaitForHeadlessBoot();
  bool all_installed = true;
  for (const std::string& path : cl.install) {
    SayWhatIsInstalled(path);
    LoadResult result = InstallApplicationFile(path);
    PrintLoadMessage(result.message);
    if (result.installed) {
      if (AddRecentAppHook) AddRecentAppHook(path);
    } else {
      // A failure is remembered but does not stop the loop, so the remaining files still get their
      // turn.
      all_installed = false;
    }
  }
  return all_installed;
}

void InstallWatchedFileHeadless(const std::string& path) {
  SayWhatIsInstalled(path);
  InstallWatchedFile(path, PrintLoadMessage);
}

// Has no return value: success shows only in the printed message and in the recent list, failure
// only in the message.
void InstallHandedFile(const std::string& path) {
  SayWhatIsInstalled(path);
  LoadResult result = InstallApplicationFile(path);
  PrintLoadMessage(result.message);
  if (result.installed && AddRecentAppHook) AddRecentAppHook(path);
}

}  // namespace

// Until this has run, the headless functions above are not connected to anything. It replaces
// whatever the four hooks held before.
void AttachApplicationLoaderToHeadless() {
  HeadlessAfterStart = InstallFromCommandLine;
  HeadlessHandedFile = InstallHandedFile;
  HeadlessWatchedFile = InstallWatchedFileHeadless;
  ArchiveProgressHook = SayArchiveEntry;
}
