// The STOP wait's host side. Each idle step of the device lets device time pass to the next
// event that can wake the CPU (at most 10 ms; in the classic timing always 10 ms), slept on
// the host at the device's speed; a byte arriving on the serial link cuts the sleep short so
// that the receiver is polled at once, and the rest of the step is slept on the next pass.
// Only a whole step counts, so the device's tick keeps its rate however busy the link is.
// In a repeatable run every pass is a whole step, slept or not (SetIdlePacing).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cpu/cpu.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"
#include "hardware/serial.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto ClassicIdleStep = std::chrono::milliseconds(10);

std::mutex wake_lock;
std::condition_variable wake_signal;
bool woken = false;                 // under wake_lock
// 1 while the emulation thread is in (or about to enter) the wait. Both sides reach it by a
// read-modify-write, so that of a sleeper and a waker one always sees the other: either the
// waker sees 1, or the sleeper's exchange reads the waker's write and, with it, the byte put
// before it.
std::atomic<int> sleeping{0};

IdlePacing pacing = IdlePacing::HostTime;  // set while the emulation thread waits
void (*before_step)() = nullptr;
void (*after_step)() = nullptr;

// Emulation thread only.
Clock::time_point step_end;
uint64_t step_end_cycle = 0;  // where the idle step ends on the device clock
bool step_cut_short = false;  // the last pass ended before step_end: the next one goes on

// The receive poll would move a byte now.
bool ByteWaiting() {
  return (Chip.USTCNT & UartRxEnable) && !(Chip.URX & UartDataReady) && SerialRxQueue.Count() > 0;
}

// Sets the idle step's end on the device clock and gives its length in host time.
Clock::duration StartIdleStep() {
  if (CurrentTimingModel() == TimingModel::Classic) return ClassicIdleStep;
  step_end_cycle = IdleStepEnd();
  return HostTimeOfCycles(step_end_cycle - HardwareCycles());
}

}  // namespace

void SetIdlePacing(IdlePacing chosen, void (*before)(), void (*after)()) {
  pacing = chosen;
  before_step = before;
  after_step = after;
  step_cut_short = false;
}

void HardwareIdleSleep() {
  if (pacing != IdlePacing::HostTime) {
    if (before_step) before_step();
    step_cut_short = false;
    Clock::duration step = StartIdleStep();
    if (pacing == IdlePacing::FullStepsPaced) std::this_thread::sleep_for(step);
    return;
  }
  if (!step_cut_short) step_end = Clock::now() + StartIdleStep();
  std::unique_lock guard(wake_lock);
  sleeping.exchange(1);
  if (!ByteWaiting()) wake_signal.wait_until(guard, step_end, [] { return woken; });
  woken = false;
  sleeping.store(0);
  step_cut_short = Clock::now() < step_end;
}

void HardwareIdleTick() {
  // In a repeatable run a pass whose start ended the run (the end of a script) counts no
  // step: the run ends where the clock stands, as a stop requested there would.
  if (pacing != IdlePacing::HostTime) {
    if (SpecialFlags.load() & FlagInstructionLimit) return;
    CountIdleStep(step_end_cycle);
    if (after_step) after_step();
    return;
  }
  if (!step_cut_short)
    CountIdleStep(step_end_cycle);
  else if (Chip.USTCNT & UartRxEnable)
    SerialReceivePoll(true);
}

void WakeIdleDevice() {
  if (sleeping.fetch_add(0) == 0) return;
  {
    std::lock_guard guard(wake_lock);
    woken = true;
  }
  wake_signal.notify_one();
}
