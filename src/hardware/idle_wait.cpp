// The STOP wait's host side. Each idle step of the device is 10 ms of host sleep; a byte
// arriving on the serial link cuts the sleep short so that the receiver is polled at once,
// and the rest of the 10 ms is slept on the next pass. Only a full 10 ms counts as an idle
// step for timer 2, so the device's tick keeps its rate however busy the link is. In a
// repeatable run every pass is a whole step, slept or not (SetIdlePacing).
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
constexpr auto IdleStep = std::chrono::milliseconds(10);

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
bool step_cut_short = false;  // the last pass ended before step_end: the next one goes on

// The receive poll would move a byte now.
bool ByteWaiting() {
  return (Chip.USTCNT & UartRxEnable) && !(Chip.URX & UartDataReady) && SerialRxQueue.Count() > 0;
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
    if (pacing == IdlePacing::FullStepsPaced) std::this_thread::sleep_for(IdleStep);
    return;
  }
  if (!step_cut_short) step_end = Clock::now() + IdleStep;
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
    HardwareTick(1);
    if (after_step) after_step();
    return;
  }
  if (!step_cut_short)
    HardwareTick(1);
  else if (Chip.USTCNT & UartRxEnable)
    SerialReceivePoll();
}

void WakeIdleDevice() {
  if (sleeping.fetch_add(0) == 0) return;
  {
    std::lock_guard guard(wake_lock);
    woken = true;
  }
  wake_signal.notify_one();
}
