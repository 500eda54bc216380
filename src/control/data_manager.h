// The device's data and memory managers seen from the host, while the device is held at a
// system call (SystemCallHold): each method runs one routine inside the emulated CPU
// through a DeviceCall. Arguments passed by reference live in room reserved on the
// device's stack for the call; their bytes come back with the outcome. After the first call
// that fails as a call (it hangs, or the device stops inside it) every further call does
// nothing and BrokenMessage() says what happened.
//
// Operations: DataManager (Run, Call, HandleBytes, LocalIdBytes, Info, InRom, Find).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "control/database_file.h"

// Palm OS system-call trap words of the data and memory managers the host uses.
constexpr uint16_t TrapMemCardInfo = 0xA004;
constexpr uint16_t TrapMemPtrSize = 0xA016;
constexpr uint16_t TrapMemHandleToLocalID = 0xA020;
constexpr uint16_t TrapMemHandleLock = 0xA021;
constexpr uint16_t TrapMemHandleUnlock = 0xA022;
constexpr uint16_t TrapMemLocalIDToGlobal = 0xA023;
constexpr uint16_t TrapMemHandleSize = 0xA02D;
constexpr uint16_t TrapDmCreateDatabase = 0xA041;
constexpr uint16_t TrapDmNumDatabases = 0xA043;
constexpr uint16_t TrapDmGetDatabase = 0xA044;
constexpr uint16_t TrapDmDatabaseInfo = 0xA046;
constexpr uint16_t TrapDmSetDatabaseInfo = 0xA047;
constexpr uint16_t TrapDmDatabaseSize = 0xA048;
constexpr uint16_t TrapDmOpenDatabase = 0xA049;
constexpr uint16_t TrapDmCloseDatabase = 0xA04A;
constexpr uint16_t TrapDmNumRecords = 0xA04F;
constexpr uint16_t TrapDmRecordInfo = 0xA050;
constexpr uint16_t TrapDmSetRecordInfo = 0xA051;
constexpr uint16_t TrapDmNewRecord = 0xA055;
constexpr uint16_t TrapDmDeleteRecord = 0xA057;
constexpr uint16_t TrapDmNewHandle = 0xA059;
constexpr uint16_t TrapDmQueryRecord = 0xA05B;
constexpr uint16_t TrapDmReleaseRecord = 0xA05E;
constexpr uint16_t TrapDmReleaseResource = 0xA061;
constexpr uint16_t TrapDmNumResources = 0xA067;
constexpr uint16_t TrapDmResourceInfo = 0xA068;
constexpr uint16_t TrapDmNewResource = 0xA06C;
constexpr uint16_t TrapDmGetResourceIndex = 0xA06E;
constexpr uint16_t TrapDmWrite = 0xA076;

constexpr uint16_t DmModeReadWrite = 0x0003;
constexpr uint16_t DmModeReadOnlyShowSecret = 0x0011;

// One argument of a routine: 2 or 4 bytes. With `in_room` the value is an offset into the
// call's room, and the argument is the device address of that place.
struct DeviceArg {
  int bytes;
  uint32_t value;
  bool in_room = false;
};

class DataManager {
 public:
  // `work` and `nothing_done` word the message of a failed call ("The export",
  // "so nothing was exported").
  DataManager(const char* work, const char* nothing_done) : work_(work), nothing_done_(nothing_done) {}

  bool Broken() const { return !broken_.empty(); }
  const std::string& BrokenMessage() const { return broken_; }

  struct Outcome {
    uint32_t d0 = 0, a0 = 0;
    std::vector<uint8_t> out;  // the room's bytes after the call
  };
  // Runs `trap` with the arguments, first argument first, and a room holding `room`.
  Outcome Run(uint16_t trap, const std::vector<DeviceArg>& args, const std::vector<uint8_t>& room = {});
  // Runs `trap` with `args` followed by one pointer per entry of `pointers` (an offset into
  // `out_bytes` of zeroed room, or NullPointer); `text` fills the room's start.
  Outcome Call(uint16_t trap, std::initializer_list<DeviceArg> args, uint32_t out_bytes = 0,
               std::initializer_list<uint32_t> pointers = {}, const std::string& text = {});
  static constexpr uint32_t NullPointer = 0xFFFFFFFF;

  // The bytes behind a handle: size, lock, copy, unlock.
  std::optional<std::vector<uint8_t>> HandleBytes(uint32_t handle);
  // The bytes of a block named by a local id (a handle's id or a pointer's).
  std::optional<std::vector<uint8_t>> LocalIdBytes(uint32_t local_id);
  // DmDatabaseInfo into the header fields of `db`; false with *error on failure.
  bool Info(uint32_t id, DatabaseContents* db, uint32_t* app_info, uint32_t* sort_info, uint16_t* error);
  bool InRom(uint32_t id);
  // DmFindDatabase on card 0: the database's id, 0 when there is none.
  uint32_t Find(const std::string& name);

 private:
  const char* work_;
  const char* nothing_done_;
  std::string broken_;
};
