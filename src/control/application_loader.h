// Installing a Palm application (.prc file) into the running device.
//
// The device is stopped at its next system call, the file is shown to it through the host
// window at 0x00010000 (inside an image block, see application_image.h), and the device's
// own database manager finds an older database of the same name, deletes it and creates the
// new one from the image, each routine run by a DeviceCall. The device then resumes the
// system call it was stopped on, with its registers and scratch memory as they were.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/application_image.h"
#include "control/database_install.h"
#include "control/device_call.h"
#include "hardware/memory.h"

// Palm OS system-call trap words used for the installation.
constexpr uint16_t TrapDmFindDatabase = 0xA045;
constexpr uint16_t TrapDmDeleteDatabase = 0xA042;
constexpr uint16_t TrapDmCreateDatabaseFromImage = 0xA07F;
// The device address of the file's first byte (its name) while it is shown to the device.
constexpr uint32_t ImageDeviceAddress = HostWindowBase + ImageBlockFileOffset;
// Palm OS error codes with a message of their own.
constexpr uint32_t DeviceErrorNotEnoughMemory = 0x0102;
constexpr uint32_t DeviceErrorDatabaseOpen = 0x0205;

// The message for the error code of an installation (0: success).
std::string LoadResultMessage(uint32_t error);

// One database routine run during an installation and the D0 it returned.
struct InstallCall {
  uint16_t trap_word;
  uint32_t result;
  bool operator==(const InstallCall&) const = default;
};

struct LoadResult {
  bool installed = false;
  std::string message;             // what to tell the user; never empty
  std::vector<InstallCall> calls;  // the routines that returned, in order
};

// Installs the file and reports what happened, without showing anything. Refusals that
// concern the file alone (it cannot be read, it is too large, it is damaged, a record is
// larger than a chunk) are made before the device is touched. A file that fits the image
// block goes to DmCreateDatabaseFromImage in one call; a larger one is installed record by
// record, with `progress` told after each.
// A .zip archive installs every .prc and .pdb inside (archive_install.h); its message is
// the summary, and it counts as installed when something was and nothing failed.
LoadResult InstallApplicationFile(const std::string& path, const InstallProgress& progress = nullptr);
// The same for a database file's bytes already read; `path` names it in the messages.
LoadResult InstallDatabaseBytes(const std::string& path, const std::vector<uint8_t>& file,
                                const InstallProgress& progress = nullptr);

// Installs the file and shows the result message through ShowLoadMessage; true when the
// application was installed.
bool LoadApplication(const std::string& path);
// LoadApplication, and on success moves the path to the top of the recent list through
// AddRecentAppHook.
bool LoadApplicationAndRemember(const std::string& path);

// Shows a result message to the user; the window sets a message box here. The default
// writes the text and a newline to standard output.
extern void (*ShowLoadMessage)(const std::string& text);
// Moves an installed path to the top of the recent list; set by the window. May be null.
extern void (*AddRecentAppHook)(const std::string& path);
// Told before each database of an archive is installed (its name, number and the count).
// May be null.
extern void (*ArchiveProgressHook)(const std::string& name, size_t index, size_t count);


// Installs a file of the watched folder and moves it to its `installed/` or `failed/`
// folder; `show` gets the result line ("PATH: message") and any trouble moving it.
// `install` does the installing (null: InstallApplicationFile).
void InstallWatchedFile(const std::string& path, void (*show)(const std::string& text),
                        const std::function<LoadResult(const std::string&)>& install = nullptr);

// Makes `tandemo --headless --install FILE` install each file after start-up, printing
// each result message on standard output; the run then ends with status 1 when any failed.
void AttachApplicationLoaderToHeadless();
