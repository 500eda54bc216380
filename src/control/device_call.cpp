#include "control/device_call.h"

#include <atomic>

#include "control/emulator.h"
#include "hardware/host_access.h"

namespace {

DeviceCpuAccess cpu_access = {GetCpuRegisters, SetCpuRegisters, SetExceptionCatch};
std::atomic<uint32_t> trap_return_limit_ms{10000};

uint16_t Swap(uint16_t v) { return uint16_t((v << 8) | (v >> 8)); }

}  // namespace

void SetDeviceCpuAccess(DeviceCpuAccess access) { cpu_access = access; }
const DeviceCpuAccess& CurrentDeviceCpuAccess() { return cpu_access; }

uint32_t TrapReturnLimitMs() { return trap_return_limit_ms.load(); }
void SetTrapReturnLimitMs(uint32_t milliseconds) { trap_return_limit_ms.store(milliseconds); }

bool PatchDeviceWord(uint32_t address, uint16_t value) {
  uint16_t* word = DeviceTranslate(address);
  if (!word) return false;
  *word = value;
  if (DeviceGetWord(address) != value) *word = Swap(value);
  return DeviceGetWord(address) == value;
}

DeviceCall::DeviceCall() {
  EmulatorBeginHostCall();
  cpu_access.get_registers(&saved_);
  working_ = saved_;
  for (uint32_t i = 0; i < scratch_.size(); ++i)
    scratch_[i] = uint16_t(DeviceGetWord(ScratchArea + 2 * i));
}

DeviceCall::~DeviceCall() {
  cpu_access.set_registers(&saved_);
  for (uint32_t i = 0; i < scratch_.size(); ++i) DevicePutWord(ScratchArea + 2 * i, scratch_[i]);
  EmulatorEndHostCall();
}

void DeviceCall::PushLong(uint32_t value) {
  working_.a[7] -= 4;
  DevicePutLong(working_.a[7], value);
}

void DeviceCall::PushWord(uint16_t value) {
  working_.a[7] -= 2;
  DevicePutWord(working_.a[7], value);
}

DeviceCallStatus DeviceCall::CallTrap(uint16_t trap_word) {
  const uint32_t pc = working_.pc;
  if (DeviceGetWord(pc) != Trap15Opcode) return DeviceCallStatus::NotAtTrap;
  const uint16_t saved_selector = uint16_t(DeviceGetWord(pc + 2));
  const uint16_t saved_next = uint16_t(DeviceGetWord(pc + 4));
  if (!DeviceTranslate(pc + 2) || !DeviceTranslate(pc + 4)) return DeviceCallStatus::CannotPatch;
  if (!PatchDeviceWord(pc + 2, trap_word) || !PatchDeviceWord(pc + 4, BreakpointWord)) {
    PatchDeviceWord(pc + 2, saved_selector);
    return DeviceCallStatus::CannotPatch;
  }

  cpu_access.set_registers(&working_);
  EmulatorGo();
  DeviceCallStatus status = DeviceCallStatus::Returned;
  if (!EmulatorWaitStoppedFor(TrapReturnLimitMs())) {
    // The routine hangs: stop the device where it is (after its current instruction).
    EmulatorStop();
    status = DeviceCallStatus::NoReturn;
  }
  cpu_access.get_registers(&working_);
  if (status == DeviceCallStatus::Returned &&
      (EmulatorGetRunState() != RunBreakpoint || working_.pc != pc + 4))
    status = DeviceCallStatus::StoppedInside;

  cpu_access.set_registers(&saved_);
  PatchDeviceWord(pc + 2, saved_selector);
  PatchDeviceWord(pc + 4, saved_next);
  return status;
}
