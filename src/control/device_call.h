// Running one Palm OS system call inside the emulated CPU on the host's behalf.
//
// The device must be stopped with its PC on a TRAP #15 instruction (the loader brings it
// there by catching the system-call vector). A call pushes its arguments on the device's
// stack, puts the trap word and the breakpoint word 0x4AFC behind the TRAP instruction, lets
// the device run the routine until it stops on that breakpoint word, and takes D0 (and A0,
// where routines return pointers and handles). The registers, the two patched words, the
// 4,096 scratch bytes at 0x2000 and the stack bytes a call reserved for its results are put
// back.
//
// Operations: DeviceCall (PushLong, PushWord, Reserve, CallTrap, CallResult, CallResultA0),
// PatchDeviceWord, SystemCallHold (bringing the running device to a system call and letting
// it go on), StopAtSystemCall, CallFailureMessage.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
  // Room for `bytes` of results on the device's stack, below everything in use, zeroed; the
  // routine writes through pointers to it. Returns its device address. Reserve before the
  // pushes; the bytes are put back at destruction.
  uint32_t Reserve(uint32_t bytes);
  DeviceCallStatus CallTrap(uint16_t trap_word);
  // D0 at the routine's return; meaningful only after CallTrap returned Returned.
  uint32_t CallResult() const { return working_.d[0]; }
  // A0 at the routine's return: the result of routines that return a pointer or handle.
  uint32_t CallResultA0() const { return working_.a[0]; }

 private:
  RegisterSnapshot saved_{};
  RegisterSnapshot working_{};
  std::array<uint16_t, ScratchAreaBytes / 2> scratch_{};
  uint32_t reserved_at_ = 0;
  std::vector<uint16_t> reserved_;  // the device words the reservation covered
};

// Holds the running device at its next system call for a series of DeviceCalls, and lets
// it go on at destruction. A device the debugger already holds on a TRAP #15 is used as it
// is and stays stopped afterwards; one stopped elsewhere is refused. A system-call mark the
// debugger set is kept clear meanwhile (the calls run TRAP #15 themselves) and put back.
class SystemCallHold {
 public:
  // `nothing_done` ends the refusal texts ("so nothing was installed"); `action` names
  // what the user should do later ("loading an application").
  SystemCallHold(const char* nothing_done, const char* action);
  ~SystemCallHold();
  SystemCallHold(const SystemCallHold&) = delete;
  SystemCallHold& operator=(const SystemCallHold&) = delete;

  bool Held() const { return held_; }
  // Why the device could not be held (empty when held).
  const std::string& Refusal() const { return refusal_; }

 private:
  bool held_ = false;
  bool caught_ = false;
  int previous_mark_ = 0;
  int32_t previous_state_ = 0;
  std::string refusal_;
};

// Runs the device to its next system call and leaves it stopped on the TRAP #15 instruction
// (RunState RunException + 47). With `start` the device waits and is started here, else it
// runs already; a device started here that reaches none in time is stopped again. False
// with the refusal text (ending in `nothing_done`).
bool StopAtSystemCall(bool start, const char* nothing_done, std::string* refusal);

// What to tell the user when a call itself failed; `work` names what was abandoned ("The
// installation"), `nothing_done` ends the text for a call that could not start.
std::string CallFailureMessage(DeviceCallStatus status, const char* work,
                               const char* nothing_done);

// The longest the host waits for the running device to reach a system call (milliseconds).
uint32_t SystemCallLimitMs();
void SetSystemCallLimitMs(uint32_t milliseconds);

// The CPU operations DeviceCall and the loader use; tests put a simulated device here.
struct DeviceCpuAccess {
  void (*get_registers)(RegisterSnapshot* out);
  void (*set_registers)(const RegisterSnapshot* in);
  int (*set_exception_catch)(int vector, int mark);
};
void SetDeviceCpuAccess(DeviceCpuAccess access);
const DeviceCpuAccess& CurrentDeviceCpuAccess();
