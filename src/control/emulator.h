// Start-up, the emulation thread and the control operations that start, step, stop and
// reset it. Other threads use only these operations to drive the CPU.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "cpu/cpu.h"

enum : int32_t {
  RunReset = 0,
  RunRunning = 1,
  RunStopped = 2,
  RunBreakpoint = 3,
  RunException = 4,  // + vector number
};

// The run state word. Raising it above RunRunning also sets FlagRunStateRaised in
// SpecialFlags, so the run loop learns of a stop through its test of SpecialFlags instead
// of reading this word after every instruction.
class RunStateWord {
 public:
  constexpr explicit RunStateWord(int32_t initial) : value_(initial) {}
  int32_t load(std::memory_order order = std::memory_order_seq_cst) const {
    return value_.load(order);
  }
  void store(int32_t state) {
    value_.store(state);
    if (state > RunRunning) RaiseSpecialFlags(FlagRunStateRaised);
  }
  // Stores `state` only while the state is `expected`; true when it did.
  bool exchange_if(int32_t expected, int32_t state) {
    if (!value_.compare_exchange_strong(expected, state)) return false;
    if (state > RunRunning) RaiseSpecialFlags(FlagRunStateRaised);
    return true;
  }

 private:
  std::atomic<int32_t> value_;
};
extern RunStateWord RunState;
extern std::atomic<int32_t> ResetRequest;

// Builds memory from the images, resets the hardware and the CPU and starts the emulation
// thread, which waits. Returns 0 or a MemoryError number.
int EmulatorInit(uint32_t ram_kb);

// A copy of the process made by fork has only the thread that made it. Around the fork, on
// that thread: the control operations' own lock held (before the machine's,
// hardware/process_copy.h), then released in both processes. In the copy, from
// EmulatorRunOnThisThread on, EmulatorGo and EmulatorStep run the device on the calling
// thread and return when it stops.
void EmulatorHoldLocks();
void EmulatorReleaseLocks();
void EmulatorRunOnThisThread();

void EmulatorGo();
void EmulatorStep();
void EmulatorStop();
void EmulatorWaitStopped();
// Waits at most the given time for the emulation to stop; true when it has stopped.
bool EmulatorWaitStoppedFor(uint32_t milliseconds);
// Resets the CPU: directly while stopped; while running the emulation thread does it and
// runs on. A stop requested before the thread has carried out the reset is kept: the thread
// resets and then stops.
void EmulatorReset();
// The run state as the rest of the program judges it: while a reset of the running device
// is on its way this is RunRunning, although the run loop is being left to carry it out.
int32_t EmulatorGetRunState();
// True while the emulation thread waits (StoppedEvent is signalled).
bool EmulatorIsStopped();

// Runs `work` on the emulation thread at the next instruction boundary while the device
// runs (the machine stands still, nothing else about it changes, and it runs on at once),
// and waits for it. Returns false, with nothing run, when the device is not running (the
// debugger or a stop holds it), when a device call is in progress, or when no boundary came
// within the limit. One caller at a time; the others wait their turn.
bool EmulatorRunPaused(const std::function<void()>& work, uint32_t limit_ms);
// The emulation thread's side: called from the run loop when FlagHostPause is set.
void EmulatorServePause();
// While the host runs routines in the device for itself (installation, export), the device's
// memory is in the middle of a change: paused work is refused. Calls nest.
void EmulatorBeginHostCall();
void EmulatorEndHostCall();
// True while the host runs routines in the device: the device stands still on purpose.
bool EmulatorInHostCall();

// The run loop and the reset the emulation thread calls; tests replace them with stubs.
struct EmulationHooks {
  void (*run)();
  void (*reset)();
};
void SetEmulationHooks(EmulationHooks hooks);
// Starts the emulation thread alone, without touching memory (EmulatorInit calls it).
void StartEmulationThread();
