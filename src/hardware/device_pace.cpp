// Pacing the device to host time. At speed N the cycle clock follows host time at N times
// the system clock; at speed 0 ("max") nothing waits and the device runs as fast as the
// host goes. Every millisecond of device time the hardware tick's slow path compares the
// two clocks and sleeps while the device is ahead. A device that has fallen far behind (it
// was stopped in the debugger, or the host could not keep up) starts again from the present
// instead of rushing to catch up. The STOP wait paces itself (idle_wait.cpp).
#include <atomic>
#include <chrono>
#include <thread>

#include "hardware/hardware.h"
#include "hardware/peripherals.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t Never = ~uint64_t(0);
constexpr uint64_t PaceStep = SystemClockHz / 1000;  // 1 ms of device time
constexpr auto MaxLag = std::chrono::milliseconds(100);

std::atomic<int> requested_speed{0};  // any thread

// Emulation thread only.
int speed = 0;
bool anchored = false;
Clock::time_point anchor_host;
uint64_t anchor_cycles = 0;
uint64_t next_pace = Never;

void Anchor(uint64_t now) {
  anchor_host = Clock::now();
  anchor_cycles = now;
  anchored = true;
  next_pace = now + PaceStep;
}

}  // namespace

void SetDeviceSpeed(int factor) { requested_speed.store(factor < 0 ? 0 : factor); }
int DeviceSpeed() { return requested_speed.load(); }

std::chrono::nanoseconds HostTimeOfCycles(uint64_t cycles) {
  int factor = requested_speed.load(std::memory_order_relaxed);
  if (factor <= 0) factor = 1;
  return std::chrono::nanoseconds(int64_t(double(cycles) * 1e9 / (double(SystemClockHz) * factor)));
}

uint64_t NextPaceEvent() {
  int wanted = requested_speed.load(std::memory_order_relaxed);
  if (wanted != speed) {
    speed = wanted;
    anchored = false;
  }
  if (speed <= 0) return Never;
  if (!anchored) Anchor(HardwareCycles());
  return next_pace;
}

void ServePaceEvent(uint64_t now) {
  if (speed <= 0 || !anchored || now < next_pace) return;
  next_pace = now + PaceStep;
  auto target = anchor_host + HostTimeOfCycles(now - anchor_cycles);
  auto host = Clock::now();
  if (host + MaxLag < target || host > target + MaxLag) {
    Anchor(now);
    return;
  }
  if (host < target) std::this_thread::sleep_until(target);
}
