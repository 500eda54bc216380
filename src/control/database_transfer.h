// Taking databases out of the running device: the list of its databases, the export of
// chosen ones to Palm database files and the backup of every RAM database into a folder.
//
// The device's own data manager does the reading, exactly as installation has it create
// databases: the device is held at its next system call, each data-manager routine runs
// inside the emulated CPU through a DeviceCall (results come back through room reserved on
// the device's stack), the bytes of records and resources are read while the device is
// stopped, and the device then resumes with its registers and memory as they were. Every
// opened database is closed again; a call that fails or hangs abandons the work.
//
// Operations: ListDeviceDatabases, DatabaseTableText, ExportDatabases, BackUpDevice,
// FourCharacterCode, AttachDatabaseTransferToHeadless.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/database_file.h"

// Palm OS system-call trap words of the data and memory managers used here.
constexpr uint16_t TrapMemPtrSize = 0xA016;
constexpr uint16_t TrapMemHandleLock = 0xA021;
constexpr uint16_t TrapMemHandleUnlock = 0xA022;
constexpr uint16_t TrapMemLocalIDToGlobal = 0xA023;
constexpr uint16_t TrapMemHandleSize = 0xA02D;
constexpr uint16_t TrapDmNumDatabases = 0xA043;
constexpr uint16_t TrapDmGetDatabase = 0xA044;
constexpr uint16_t TrapDmDatabaseInfo = 0xA046;
constexpr uint16_t TrapDmDatabaseSize = 0xA048;
constexpr uint16_t TrapDmOpenDatabase = 0xA049;
constexpr uint16_t TrapDmCloseDatabase = 0xA04A;
constexpr uint16_t TrapDmNumRecords = 0xA04F;
constexpr uint16_t TrapDmRecordInfo = 0xA050;
constexpr uint16_t TrapDmQueryRecord = 0xA05B;
constexpr uint16_t TrapDmReleaseResource = 0xA061;
constexpr uint16_t TrapDmNumResources = 0xA067;
constexpr uint16_t TrapDmResourceInfo = 0xA068;
constexpr uint16_t TrapDmGetResourceIndex = 0xA06E;

// One line of the device's database list.
struct DeviceDatabase {
  std::string name;
  uint32_t id = 0;  // its local id, as the device's data manager names it
  uint16_t attributes = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t total_bytes = 0;
  uint32_t entries = 0;  // records or resources
  bool in_rom = false;
  bool resource() const { return attributes & DatabaseAttributeResource; }
};

struct DatabaseListing {
  bool ok = false;
  std::string message;  // why the list could not be read
  std::vector<DeviceDatabase> databases;
};

// Reads the list of the device's databases (card 0), in the device's order.
DatabaseListing ListDeviceDatabases();

// "appl" for 0x6170706C; characters outside printable ASCII shown as '.'.
std::string FourCharacterCode(uint32_t code);

// The listing as a text table with a heading line: name, type, creator, size in bytes,
// "records" or "resources" with their count, and "ROM" or "RAM".
std::string DatabaseTableText(const std::vector<DeviceDatabase>& databases);

// What to do when the file an export would write already exists.
enum class ExistingFile { Replace, NumberedName, Skip };
using ExistingFileChoice = std::function<ExistingFile(const std::string& path)>;

struct TransferReport {
  std::vector<std::string> files;     // the files written
  std::vector<std::string> messages;  // one line per database written or failed, in order
  std::vector<size_t> failure_lines;  // which of the messages tell of a failure
  int failed = 0;
  bool ok() const { return failed == 0; }
  void Note(const std::string& message) { messages.push_back(message); }
  void Fail(const std::string& message) {
    failure_lines.push_back(messages.size());
    messages.push_back(message);
    ++failed;
  }
  std::string Text() const;  // the messages, one per line
  // The messages of one kind, one per line: what failed, or what was done.
  std::string Text(bool failures) const;
};

// Exports the named databases into `folder`, one file each, named after the database.
// `existing` decides for a file name already in use (null: a numbered name).
TransferReport ExportDatabases(const std::vector<std::string>& names, const std::string& folder,
                               const ExistingFileChoice& existing = nullptr);

// Exports every RAM database into `folder`, which is created when missing.
TransferReport BackUpDevice(const std::string& folder, const ExistingFileChoice& existing = nullptr);

// Makes `tandemo --headless` answer --list-databases, --export and --backup after start-up.
void AttachDatabaseTransferToHeadless();
