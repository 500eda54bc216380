// Running one Palm OS system call inside the emulated CPU on the host's behalf.
//
// The device must be stopped with its PC on a TRAP #15 instruction (the loader brings it
// there by catching the system-call vector). A call pushes its arguments on the device's
// stack, puts the trap word and the breakpoint word 0x4AFC behind the TRAP instruction, lets
// the device run the routine until it stops on that breakpoint word, and takes D0. The
// registers, the two patched words and the 4,096 scratch bytes at 0x2000 are put back.
#pragma once
#include <array>
#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t ScratchArea = 0x2000;
constexpr uint32_t ScratchAreaBytes = 4096;
constexpr uint16_t Trap15Opcode = 0x4E4F;

// How a trap call ended.
enum class DeviceCallStatus {
  Returned,        // the routine returned; CallResult holds D0
  NotAtTrap,       // the PC was not on a TRAP #15 instruction: nothing ran
  CannotPatch,     // the words behind the TRAP instruction are not in RAM or ROM: nothing ran
  NoReturn,        // the routine did not return in time; the device was stopped
  StoppedInside,   // the device stopped inside the routine for another reason
};

// The longest the host waits for a trap call to return (milliseconds).
uint32_t TrapReturnLimitMs();
void SetTrapReturnLimitMs(uint32_t milliseconds);

// Writes a 16-bit word straight into the memory behind a device address (RAM or ROM), and
// checks it reads back as written. False when no memory block lies behind the address.
bool PatchDeviceWord(uint32_t address, uint16_t value);

class DeviceCall {
 public:
  // Saves the CPU registers and the scratch area.
  DeviceCall();
  // Puts the registers and the scratch area back.
  ~DeviceCall();
  DeviceCall(const DeviceCall&) = delete;
  DeviceCall& operator=(const DeviceCall&) = delete;

  void PushLong(uint32_t value);
  void PushWord(uint16_t value);
  DeviceCallStatus CallTrap(uint16_t trap_word);
  // D0 at the routine's return; meaningful only after CallTrap returned Returned.
  uint32_t CallResult() const { return working_.d[0]; }

 private:
  RegisterSnapshot saved_{};
  RegisterSnapshot working_{};
  std::array<uint16_t, ScratchAreaBytes / 2> scratch_{};
};

// The CPU operations DeviceCall and the loader use; tests put a simulated device here.
struct DeviceCpuAccess {
  void (*get_registers)(RegisterSnapshot* out);
  void (*set_registers)(const RegisterSnapshot* in);
  int (*set_exception_catch)(int vector, int mark);
};
void SetDeviceCpuAccess(DeviceCpuAccess access);
const DeviceCpuAccess& CurrentDeviceCpuAccess();
