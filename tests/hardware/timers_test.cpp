// The classic timing: timer 2 counting instructions and idle passes, the status seen-latches
// of both timers, timer 1's status polling, the countdown's bound and the real-time clock.
// (The chip timing's timers are in chip_timers_test.cpp.)
#include <algorithm>

#include "device_fixture.h"
#include "hardware/peripherals.h"

namespace {

class Timers : public Device {
 protected:
  void SetUp() override {
    SetTimingModel(TimingModel::Classic);
    Device::SetUp();
  }
  void TearDown() override {
    SetTimeOfDayFunction(nullptr);
    Device::TearDown();
    SetTimingModel(TimingModel::Chip);
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) HardwareTick(0);
  }
  static bool Compared() { return DeviceGetWord(reg::TSTAT2) & TimerCompare; }
  static void AcknowledgeTimer2() {
    DeviceGetWord(reg::TSTAT2);
    DevicePutWord(reg::TSTAT2, 0);
  }
};

TEST_F(Timers, Timer2ComparesAfterCountingPastItsCompareValue) {
  DevicePutWord(reg::TCMP2, 100);
  DevicePutWord(reg::TCTL2, 0x0011);
  Ticks(100);
  EXPECT_EQ(Chip.TSTAT2, 0u);
  EXPECT_EQ(Ipr(), 0u);
  HardwareTick(0);  // the 101st instruction
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));
  EXPECT_EQ(Ipr(), uint32_t(IntTimer2));
  EXPECT_EQ(Timer2Count(), 0u);
  AcknowledgeTimer2();
  EXPECT_EQ(Ipr(), 0u);
  Ticks(100);
  EXPECT_FALSE(Compared());
  HardwareTick(0);
  EXPECT_TRUE(Compared());
}

// The UART receiver, while on, is polled every step behind the same countdown as timer 2;
// switching it on or off in the middle of a count must not lose or add a step.
TEST_F(Timers, Timer2CountsTheSameWhileTheUartReceiverIsOn) {
  const uint64_t first_ticks = HardwareInstructionTicks();
  DevicePutWord(reg::TCMP2, 100);
  DevicePutWord(reg::TCTL2, 0x0011);
  Ticks(30);
  DevicePutWord(reg::USTCNT, UartRxEnable);
  Ticks(30);
  EXPECT_EQ(Timer2Count(), 60u);
  DevicePutWord(reg::USTCNT, 0);
  Ticks(40);
  EXPECT_FALSE(Compared());
  HardwareTick(0);  // the 101st instruction
  EXPECT_TRUE(Compared());
  EXPECT_EQ(HardwareInstructionTicks() - first_ticks, 101u);
}

// The instruction count is the number of HardwareTick(0) calls: idle passes and resets
// neither add to it nor lose it.
TEST_F(Timers, InstructionTicksCountOnlyInstructions) {
  const uint64_t first = HardwareInstructionTicks();
  Ticks(5);
  HardwareTick(1);
  HardwareTick(1);
  Ticks(2);
  HardwareReset();
  Ticks(3);
  EXPECT_EQ(HardwareInstructionTicks() - first, 10u);
}

TEST_F(Timers, RegisterChangesInTheMiddleOfACountTakeEffectAtOnce) {
  struct Case {
    const char* name;
    void (*change)();
    int ticks_to_compare;  // after the change
  };
  const Case cases[] = {
      {"compare lowered below the count", [] { DevicePutWord(reg::TCMP2, 40); }, 1},
      {"compare raised", [] { DevicePutWord(reg::TCMP2, 300); }, 251},
      {"timer paused for 1000 instructions",
       [] {
         DevicePutWord(reg::TCTL2, 0x0010);
         Ticks(1000);
         DevicePutWord(reg::TCTL2, 0x0011);
       },
       51},
      {"free-run past the compare value",
       [] {
         DevicePutWord(reg::TCTL2, 0x0111);
         DevicePutWord(reg::TCMP2, 10);
       },
       1},
  };
  for (const Case& c : cases) {
    HardwareReset();
    DevicePutWord(reg::TCMP2, 100);
    DevicePutWord(reg::TCTL2, 0x0011);
    Ticks(50);
    c.change();
    Ticks(c.ticks_to_compare - 1);
    EXPECT_EQ(Chip.TSTAT2, 0u) << c.name;
    HardwareTick(0);
    EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare)) << c.name;
    EXPECT_EQ(Ipr(), uint32_t(IntTimer2)) << c.name;
  }
}

// The slow path of the tick comes at least every MaxStepsBetweenFlagChecks instructions,
// however often a register write sets the countdown again in between (the run loop relies
// on it to bound a run without fetch checks), and after HardwareTickAfterThisStep with the
// next instruction, even when a register write comes first.
TEST_F(Timers, TheCountdownEndsWithinItsBoundWhateverSetsItAgain) {
  DevicePutWord(reg::TCTL2, 0);  // timer 2 off: nothing but the bound ends the countdown
  HardwareTickNow();
  int longest = 0, since = 0;
  for (int i = 0; i < 10 * MaxStepsBetweenFlagChecks; ++i) {
    if (i % 10 == 0) DevicePutWord(reg::TCMP2, uint16_t(i));
    bool slow = (Chip.tick_countdown >> 16) < MinInstructionCycles;  // this step ends it
    HardwareTick(0);
    ++since;
    if (slow) {
      longest = std::max(longest, since);
      since = 0;
    }
  }
  EXPECT_GT(longest, MaxStepsBetweenFlagChecks / 2);
  EXPECT_LE(longest, MaxStepsBetweenFlagChecks);

  const uint64_t before = HardwareInstructionTicks();
  HardwareTickAfterThisStep();
  DevicePutWord(reg::TCMP2, 500);
  EXPECT_LT(Chip.tick_countdown >> 16, MinInstructionCycles);
  HardwareTick(0);
  EXPECT_EQ(HardwareInstructionTicks() - before, 1u);
}

TEST_F(Timers, WithoutInterruptEnableOnlyTheStatusIsSet) {
  DevicePutWord(reg::TCMP2, 3);
  DevicePutWord(reg::TCTL2, 0x0001);
  Ticks(4);
  EXPECT_TRUE(Compared());
  EXPECT_EQ(Ipr(), 0u);
}

TEST_F(Timers, StoppedTimer2NeitherCountsNorCompares) {
  DevicePutWord(reg::TCMP2, 0);
  DevicePutWord(reg::TCTL2, 0x0010);
  Ticks(10);
  HardwareTick(1);
  EXPECT_EQ(Timer2Count(), 0u);
  EXPECT_EQ(Chip.TSTAT2, 0u);
  EXPECT_EQ(Ipr(), 0u);
}

TEST_F(Timers, AtFullCompareOnlyIdlePassesCompare) {
  DevicePutWord(reg::TCTL2, 0x0011);  // TCMP2 keeps its reset value 0xFFFF
  Ticks(70000);
  EXPECT_EQ(Chip.TSTAT2, 0u);
  HardwareTick(1);
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));
  EXPECT_EQ(Ipr(), uint32_t(IntTimer2));
  EXPECT_EQ(Timer2Count(), 0u);
}

TEST_F(Timers, FreeRunRepeatsTheCompareUntilTheCounterWraps) {
  DevicePutWord(reg::TCMP2, 0xFFF0);
  DevicePutWord(reg::TCTL2, 0x0101);
  Ticks(0xFFF1);
  EXPECT_TRUE(Compared());
  for (int i = 0; i < 14; ++i) {
    AcknowledgeTimer2();
    HardwareTick(0);
    EXPECT_TRUE(Compared()) << "count " << Timer2Count();
  }
  AcknowledgeTimer2();
  HardwareTick(0);  // wraps to 0
  EXPECT_EQ(Timer2Count(), 0u);
  EXPECT_FALSE(Compared());
}

TEST_F(Timers, StatusClearsOnlyAfterItWasReadAsOne) {
  DevicePutWord(reg::TCMP2, 0);
  DevicePutWord(reg::TCTL2, 0x0011);
  HardwareTick(0);
  DevicePutWord(reg::TSTAT2, 0);  // not read since the compare: stays
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));
  EXPECT_EQ(Ipr(), uint32_t(IntTimer2));

  DeviceGetWord(reg::TSTAT2);
  DevicePutWord(reg::TSTAT2, 1);  // writing 1 keeps it, and forgets the read
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));
  DevicePutWord(reg::TSTAT2, 0);
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));

  DeviceGetWord(reg::TSTAT2);
  DevicePutWord(reg::TSTAT2, 0);
  EXPECT_EQ(Chip.TSTAT2, 0u);
  EXPECT_EQ(Ipr(), 0u);

  // A read that saw 0 does not allow the clear of a compare that came after it.
  DeviceGetWord(reg::TSTAT2);
  HardwareTick(0);
  DevicePutWord(reg::TSTAT2, 0);
  EXPECT_EQ(Chip.TSTAT2, uint16_t(TimerCompare));
}

TEST_F(Timers, Timer1StatusPollEndsAtOnceAtResetCompare) {
  EXPECT_EQ(DeviceGetWord(reg::TSTAT1), uint32_t(TimerCompare));
  DevicePutWord(reg::TSTAT1, 0);
  EXPECT_EQ(Chip.TSTAT1, 0u);
  EXPECT_EQ(DeviceGetWord(reg::TSTAT1), uint32_t(TimerCompare));
}

TEST_F(Timers, Timer1FreeRunningPastItsCompareStaysClear) {
  DevicePutWord(reg::TCMP1, 0);
  DevicePutWord(reg::TCTL1, 0x0100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(DeviceGetWord(reg::TSTAT1), 0u) << "read " << i;
  // Each read advances the count by 16; near the compare value the flag sets.
  DevicePutWord(reg::TCMP1, uint16_t(Chip.TCN1 + 20));
  EXPECT_EQ(DeviceGetWord(reg::TSTAT1), uint32_t(TimerCompare));
}

TEST_F(Timers, Timer1StatusWriteClearsItsPendingBit) {
  Chip.IPR.store(IntTimer1);  // nothing in the device raises it; software may still clear it
  DeviceGetWord(reg::TSTAT1);
  DevicePutWord(reg::TSTAT1, 0);
  EXPECT_EQ(Ipr(), 0u);
}

TEST_F(Timers, ClockTimeFieldsComeFromTheHostTimeOfDay) {
  struct Case {
    TimeOfDay time;
    uint32_t stored, read;
  };
  static TimeOfDay now;
  SetTimeOfDayFunction([] { return now; });
  const Case cases[] = {
      {{14, 5, 9}, 0x00000000, 0x0E050009},
      {{23, 59, 59}, 0x00000000, 0x173B003B},
      {{0, 0, 0}, 0xFFFFFFFF, 0xE0C0FFC0},  // the other bits are kept
      {{7, 30, 1}, 0x12345678, 0x071E5641},
  };
  for (const Case& c : cases) {
    now = c.time;
    DevicePutLong(reg::RTCTIME, c.stored);
    EXPECT_EQ(DeviceGetLong(reg::RTCTIME), c.read) << c.time.hour << ":" << c.time.minute;
  }
}

// The alarm runs right after the instruction that brings the device clock to its value,
// whatever timer 2 does, and after the next instruction when its value has passed; it runs
// once. (Here the device clock counts instructions and idle steps.)
TEST_F(Timers, TheAlarmRunsAfterTheInstructionThatReachesItsClockValue) {
  static uint64_t rang_at;
  static int rings;
  rang_at = 0, rings = 0;
  HardwareAlarmFunction ring = [] { rang_at = HardwareDeviceClock(), ++rings; };
  DevicePutWord(reg::TCMP2, 37);
  DevicePutWord(reg::TCTL2, TimerEnable);
  for (uint64_t ahead : {1u, 5u, 100u, 70000u}) {
    SCOPED_TRACE(ahead);
    rings = 0;
    const uint64_t at = HardwareDeviceClock() + ahead;
    SetHardwareAlarm(at, ring);
    Ticks(int(ahead) - 1);
    EXPECT_EQ(rings, 0);
    Ticks(1);
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(rang_at, at);
    Ticks(80000);
    EXPECT_EQ(rings, 1);
  }
  rings = 0;
  SetHardwareAlarm(HardwareDeviceClock() - 3, ring);  // already past
  Ticks(1);
  EXPECT_EQ(rings, 1);
  rings = 0;
  SetHardwareAlarm(HardwareDeviceClock() + 2, ring);
  SetHardwareAlarm(0, nullptr);  // cleared
  Ticks(10);
  EXPECT_EQ(rings, 0);
}

TEST_F(Timers, CountersReadAllOnes) {
  DevicePutWord(reg::TCTL2, 0x0001);
  Ticks(10);
  EXPECT_EQ(DeviceGetWord(reg::TCN1), 0xFFFFu);
  EXPECT_EQ(DeviceGetWord(reg::TCN2), 0xFFFFu);
}

TEST_F(Timers, ClockReadsTheHostClockByDefault) {
  uint32_t value = DeviceGetLong(reg::RTCTIME);
  EXPECT_LT(value >> 24, 24u);
  EXPECT_LT((value >> 16) & 0x3F, 60u);
  EXPECT_LE(value & 0x3F, 60u);
}

}  // namespace
