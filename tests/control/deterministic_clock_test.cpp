// The real-time clock of a repeatable run: midnight plus the device clock's seconds at the
// nominal 16.58 MHz.
#include <gtest/gtest.h>

#include "control/deterministic_clock.h"
#include "hardware/peripherals.h"

namespace {

TEST(DeterministicClock, TimeOfDayFollowsTheDeviceClock) {
  const struct {
    uint64_t clock;
    int hour, minute, second;
  } cases[] = {
      {0, 0, 0, 0},
      {NominalClockHz - 1, 0, 0, 0},
      {NominalClockHz, 0, 0, 1},
      {NominalClockHz * 3661, 1, 1, 1},
      {NominalClockHz * 86399, 23, 59, 59},
      {NominalClockHz * 86400, 0, 0, 0},  // the next day
      {IdleStepCycles * 100, 0, 0, 1},    // a hundred idle steps are a second
  };
  for (const auto& c : cases) {
    TimeOfDay t = DeviceTimeOfDay(c.clock);
    EXPECT_EQ(t.hour, c.hour) << c.clock;
    EXPECT_EQ(t.minute, c.minute) << c.clock;
    EXPECT_EQ(t.second, c.second) << c.clock;
  }
}

}  // namespace
