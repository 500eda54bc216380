/*
 * Ties the device's time of day to its own clock instead of the host's, and sets idle steps to run
 * in full, paced or not. StartDeterministicRun must come first, as it stores the step callbacks
 * that SetDeterministicPacing passes on.
 */
#include "control/deterministic_clock.h"

#include <atomic>

#include "hardware/hardware.h"
#include "hardware/peripherals.h"

namespace {

std::atomic<bool> deterministic{false};
void (*before_step)() = nullptr;
void (*after_step)() = nullptr;

TimeOfDay ClockTimeOfDay() { return DeviceTimeOfDay(DeviceClock()); }

}  // namespace

void StartDeterministicRun(bool paced, void (*before_idle_step)(), void (*after_idle_step)()) {
  deterministic.store(true);
  before_step = before_idle_step;
  after_step = after_idle_step;
  SetTimeOfDayFunction(ClockTimeOfDay);
  SetDeterministicPacing(paced);
}

void SetDeterministicPacing(bool paced) {
  SetIdlePacing(paced ? IdlePacing::FullStepsPaced : IdlePacing::FullStepsUnpaced, before_step,
                after_step);
}

bool DeterministicRun() { return deterministic.load(); }

uint64_t DeviceClock() { return HardwareDeviceClock(); }

TimeOfDay DeviceTimeOfDay(uint64_t clock) {
  // Days are dropped: 90061 seconds leave 3661, which is 1:01:01.
  uint64_t seconds = clock / NominalClockHz % 86400;
  return {int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
}
