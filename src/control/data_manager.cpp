/*
 * Runs system routines inside the emulated device and copies their results back to the host. Call
 * lays out zeroed room and pointer arguments and hands them to Run, which reserves the room on the
 * device's stack, pushes the arguments, and reads back the registers and the room. The other
 * methods are built on Call. They share broken_: once Run sets it, later calls return a zeroed
 * Outcome without reaching the device, so a zero result means little until Broken() has been
 * checked.
 */
#include "control/data_manager.h"

#include <cstring>

#include "control/application_image.h"
#include "control/application_loader.h"
#include "control/device_call.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

constexpr uint32_t HandleIdBit = 1;  // a local id with this bit names a handle
// Larger chunks than this do not exist on the device; a larger size means a confused ROM.
constexpr uint32_t MaxChunkBytes = 0x100000;

}  // namespace

DataManager::Outcome DataManager::Run(uint16_t trap, const std::vector<DeviceArg>& args,
                                      const std::vector<uint8_t>& room) {
  Outcome outcome;
  if (Broken()) return outcome;
  DeviceCall call;
  uint32_t at = 0;
  // Reserved before any argument is pushed, since the pointer arguments are computed from its
  // address.
  if (!room.empty()) at = call.Reserve(uint32_t(room.size()));
  for (size_t i = 0; i < room.size(); ++i) DevicePutByte(at + uint32_t(i), room[i]);
  // Pushed last to first, so the first argument ends up nearest the top of the stack.
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    // With the room at 0x1000, offset 32 becomes 0x1020. NullPointer becomes a real null; it needs
    // its own marker because offset 0 is a valid place.
    const uint32_t value = it->in_room ? (it->value == NullPointer ? 0 : at + it->value) : it->value;
    if (it->bytes == 4) call.PushLong(value);
    else call.PushWord(uint16_t(value));
  }
  const DeviceCallStatus status = call.CallTrap(trap);
  if (status != DeviceCallStatus::Returned) {
    broken_ = CallFailureMessage(status, work_, nothing_done_);
    return outcome;
  }
  outcome.d0 = call.CallResult();
  outcome.a0 = call.CallResultA0();
  outcome.out.resize(room.size());
  for (uint32_t i = 0; i < room.size(); ++i) outcome.out[i] = uint8_t(DeviceGetByte(at + i));
  return outcome;
}

DataManager::Outcome DataManager::Call(uint16_t trap, std::initializer_list<DeviceArg> args,
                                       uint32_t out_bytes, std::initializer_list<uint32_t> pointers,
                                       const std::string& text) {
  std::vector<DeviceArg> all(args);
  for (uint32_t p : pointers) all.push_back({4, p, true});
  std::vector<uint8_t> room(out_bytes, 0);
  for (size_t i = 0; i < text.size() && i < out_bytes; ++i) room[i] = uint8_t(text[i]);
  return Run(trap, all, room);
}

std::optional<std::vector<uint8_t>> DataManager::HandleBytes(uint32_t handle) {
  const uint32_t size = Call(TrapMemHandleSize, {{4, handle}}).d0;
  if (size > MaxChunkBytes) return std::nullopt;
  const uint32_t p = Call(TrapMemHandleLock, {{4, handle}}).a0;
  // A failure in either call above shows here, since a broken size call gives 0 and passes the
  // limit. A chunk of size 0 may lock to null and still yields an empty vector.
  if (Broken() || (p == 0 && size != 0)) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(DeviceGetByte(p + i));
  Call(TrapMemHandleUnlock, {{4, handle}});
  if (Broken()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> DataManager::LocalIdBytes(uint32_t local_id) {
  const uint32_t global = Call(TrapMemLocalIDToGlobal, {{4, local_id}, {2, 0}}).a0;
  if (Broken() || global == 0) return std::nullopt;
  // The low bit decides: id 0x1235 takes the handle path with its lock, while 0x1234 is read
  // directly as a pointer.
  if (local_id & HandleIdBit) return HandleBytes(global);
  const uint32_t size = Call(TrapMemPtrSize, {{4, global}}).d0;
  if (Broken() || size > MaxChunkBytes) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(DeviceGetByte(global + i));
  return bytes;
}

bool DataManager::Info(uint32_t id, DatabaseContents* db, uint32_t* app_info, uint32_t* sort_info,
                       uint16_t* error) {
  // Room: name 32, attributes 2, version 2, then nine longs.
  Outcome o = Call(TrapDmDatabaseInfo, {{2, 0}, {4, id}}, 72, {0, 32, 34, 36, 40, 44, 48, 52, 56, 60, 64});
  // *error is untouched here; Broken() tells this case from a refusal by the device.
  if (Broken()) return false;
  *error = uint16_t(o.d0);
  if (*error) return false;
  // Joins big-endian bytes: 0x12, 0x34 gives 0x1234.
  auto word = [&](size_t at) { return uint16_t(o.out[at] << 8 | o.out[at + 1]); };
  auto ulong = [&](size_t at) { return uint32_t(word(at)) << 16 | word(at + 2); };
  // Bounded, so a name field without a terminator still stops after DatabaseNameBytes - 1
  // characters.
  db->name.assign(reinterpret_cast<const char*>(o.out.data()),
                  strnlen(reinterpret_cast<const char*>(o.out.data()), DatabaseNameBytes - 1));
  db->attributes = word(32);
  db->version = word(34);
  db->creation_date = ulong(36);
  db->modification_date = ulong(40);
  db->backup_date = ulong(44);
  db->modification_number = ulong(48);
  *app_info = ulong(52);
  *sort_info = ulong(56);
  db->type = ulong(60);
  db->creator = ulong(64);
  return true;
}

bool DataManager::InRom(uint32_t id) {
  const uint32_t global = Call(TrapMemLocalIDToGlobal, {{4, id}, {2, 0}}).a0;
  return global >= RomBase && global < RomBase + RomBytes;
}

uint32_t DataManager::Find(const std::string& name) {
  return Call(TrapDmFindDatabase, {{2, 0}}, DatabaseNameBytes, {0}, name).d0;
}
