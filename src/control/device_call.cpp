#include "control/device_call.h"

#include <atomic>
#include <cstdio>

#include "control/emulator.h"
#include "control/history.h"
#include "hardware/host_access.h"

namespace {

DeviceCpuAccess cpu_access = {GetCpuRegisters, SetCpuRegisters, SetExceptionCatch};
std::atomic<uint32_t> trap_return_limit_ms{10000};
std::atomic<uint32_t> system_call_limit_ms{5000};
constexpr int SystemCallVector = 47;  // TRAP #15
constexpr uint16_t InterruptMaskBits = 0x0700;  // the status register's interrupt mask

uint16_t Swap(uint16_t v) { return uint16_t((v << 8) | (v >> 8)); }

std::string Seconds(uint32_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g second%s", milliseconds / 1000.0,
                milliseconds == 1000 ? "" : "s");
  return text;
}

}  // namespace

void SetDeviceCpuAccess(DeviceCpuAccess access) { cpu_access = access; }
const DeviceCpuAccess& CurrentDeviceCpuAccess() { return cpu_access; }

uint32_t SystemCallLimitMs() { return system_call_limit_ms.load(); }
void SetSystemCallLimitMs(uint32_t milliseconds) { system_call_limit_ms.store(milliseconds); }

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
  for (uint32_t i = 0; i < reserved_.size(); ++i) DevicePutWord(reserved_at_ + 2 * i, reserved_[i]);
  EmulatorEndHostCall();
}

uint32_t DeviceCall::Reserve(uint32_t bytes) {
  bytes = (bytes + 1) & ~1u;
  working_.a[7] -= bytes;
  reserved_at_ = working_.a[7];
  reserved_.resize(bytes / 2);
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    reserved_[i] = uint16_t(DeviceGetWord(reserved_at_ + 2 * i));
    DevicePutWord(reserved_at_ + 2 * i, 0);
  }
  return reserved_at_;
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

  // The routine runs with interrupts masked: the device's own work waits anyway, and an
  // interrupt taken just as the routine returns would carry the CPU away from the
  // breakpoint word before the run loop stops on it. Its interrupts are taken once the
  // device goes on with the saved status register.
  working_.sr |= InterruptMaskBits;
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

std::string CallFailureMessage(DeviceCallStatus status, const char* work, const char* nothing_done) {
  switch (status) {
    case DeviceCallStatus::NotAtTrap:
    case DeviceCallStatus::CannotPatch:
      return std::string("The device's system call could not be taken over, ") + nothing_done + ".";
    case DeviceCallStatus::NoReturn:
      return "The device did not return from a system call within " +
             Seconds(TrapReturnLimitMs()) + ". " + work +
             " was abandoned and the device's registers were put back.";
    case DeviceCallStatus::StoppedInside:
      return std::string("The device stopped inside a system call. ") + work +
             " was abandoned and the device's registers were put back.";
    case DeviceCallStatus::Returned:
      break;
  }
  return {};
}

SystemCallHold::SystemCallHold(const char* nothing_done, const char* action) {
  // The device's memory may be in the middle of a change between the calls.
  EmulatorBeginHostCall();
  // A recorded history replays the device's run from its input: work done through the
  // device's own calls would not be in it, and would move the run on under the debugger.
  if (HistoryRecording()) {
    refusal_ = HistoryRefusal(nothing_done, action);
    return;
  }
  const DeviceCpuAccess& cpu = cpu_access;
  previous_mark_ = cpu.set_exception_catch(SystemCallVector, 0);
  previous_state_ = EmulatorGetRunState();
  if (EmulatorIsStopped()) {
    RegisterSnapshot regs{};
    cpu.get_registers(&regs);
    if (DeviceGetWord(regs.pc) == Trap15Opcode) {
      held_ = true;
      return;
    }
    refusal_ = std::string("The device is stopped away from a system call (in the debugger). "
                           "Let it run before ") + action + ".";
  } else if (StopAtSystemCall(false, nothing_done, &refusal_)) {
    held_ = caught_ = true;
    return;
  }
  cpu.set_exception_catch(SystemCallVector, previous_mark_);
}

bool StopAtSystemCall(bool start, const char* nothing_done, std::string* refusal) {
  const DeviceCpuAccess& cpu = cpu_access;
  // Marked before the device is started, so that it stops at its very next system call.
  cpu.set_exception_catch(SystemCallVector, 1);
  if (start) EmulatorGo();
  bool stopped = EmulatorWaitStoppedFor(SystemCallLimitMs());
  cpu.set_exception_catch(SystemCallVector, 0);
  // The device may have stopped between the end of the wait and the clearing of the mark.
  if (!stopped) stopped = EmulatorIsStopped();
  if (!stopped) {
    *refusal = "The device did not reach a system call within " + Seconds(SystemCallLimitMs()) +
               ", " + nothing_done + ".";
    if (start) EmulatorStop();
  } else if (EmulatorGetRunState() != RunException + SystemCallVector) {
    *refusal = std::string("The device stopped before it reached a system call, ") + nothing_done + ".";
  } else {
    return true;
  }
  return false;
}

SystemCallHold::~SystemCallHold() {
  // The host call ends only once the device runs again, so that no one who waits for the
  // end (the window, which opens the debugger on a stopped device) sees it stopped.
  if (held_) {
    cpu_access.set_exception_catch(SystemCallVector, previous_mark_);
    if (caught_) {
      EmulatorGo();
    } else {
      // Stopped by someone else (the debugger): it stays stopped, for the same reason.
      RunState.store(previous_state_);
    }
  }
  EmulatorEndHostCall();
}
