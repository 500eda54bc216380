#include "control/deterministic_clock.h"

#include <atomic>

#include "hardware/hardware.h"
#include "hardware/peripherals.h"

namespace {

std::atomic<bool> deterministic{false};

TimeOfDay ClockTimeOfDay() { return DeviceTimeOfDay(DeviceClock()); }

}  // namespace

void StartDeterministicRun(bool paced, void (*before_idle_step)(), void (*after_idle_step)()) {
  deterministic.store(true);
  SetTimeOfDayFunction(ClockTimeOfDay);
  SetIdlePacing(paced ? IdlePacing::FullStepsPaced : IdlePacing::FullStepsUnpaced,
                before_idle_step, after_idle_step);
}

bool DeterministicRun() { return deterministic.load(); }

uint64_t DeviceClock() { return HardwareDeviceClock(); }

TimeOfDay DeviceTimeOfDay(uint64_t clock) {
  uint64_t seconds = clock / NominalClockHz % 86400;
  return {int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
}
