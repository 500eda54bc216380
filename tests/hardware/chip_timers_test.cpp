// The chip timing: timers 1 and 2 counting their clock sources through the prescaler,
// their compare events and interrupts at the exact cycle, the counters read back, the
// watchdog, and the UART transmitter's FIFO and interrupts.
#include "device_fixture.h"
#include "hardware/peripherals.h"

namespace {

class ChipTimers : public Device {
 protected:
  void SetUp() override {
    SetTimingModel(TimingModel::Chip);
    Device::SetUp();
    AlignClock();
  }
  // On to a whole second of device time, where the phases of the divided and the 32 kHz
  // clocks start again.
  static void AlignClock() {
    uint64_t now = HardwareCycles();
    Advance((now / SystemClockHz + 1) * SystemClockHz - now);
    ASSERT_EQ(HardwareCycles() % SystemClockHz, 0u);
  }
  // The device clock moves on by `cycles` (one instruction of that length).
  static void Advance(uint64_t cycles) { HardwareTick(0, int32_t(cycles)); }
  // Cycle by cycle until IPR holds `bit`; the cycles it took, or `limit` + 1.
  static uint64_t CyclesUntilPending(uint32_t bit, uint64_t limit) {
    for (uint64_t n = 1; n <= limit; ++n) {
      HardwareTick(0, 1);
      if (Ipr() & bit) return n;
    }
    return limit + 1;
  }
  static void Acknowledge(int timer) {
    uint32_t tstat = timer == 1 ? reg::TSTAT1 : reg::TSTAT2;
    DeviceGetWord(tstat);
    DevicePutWord(tstat, 0);
  }
};

struct TimerSetting {
  int timer;
  uint16_t tctl, tprer, tcmp;
  const char* name;
};

void Program(const TimerSetting& t) {
  const bool one = t.timer == 1;
  DevicePutWord(one ? reg::TPRER1 : reg::TPRER2, t.tprer);
  DevicePutWord(one ? reg::TCMP1 : reg::TCMP2, t.tcmp);
  DevicePutWord(one ? reg::TCTL1 : reg::TCTL2, t.tctl);
}

// The first two compare interrupts of each mode come at the cycle the clock source,
// prescaler and compare value give (counted from the enable).
TEST_F(ChipTimers, CompareInterruptsComeAtTheirCycle) {
  struct Case {
    TimerSetting setting;
    uint64_t first, second;  // cycles after the enable, after the first
  };
  const Case cases[] = {
      {{2, 0x0013, 0, 100, "timer 2, system clock, restart"}, 100, 100},
      {{2, 0x0013, 4, 33160, "timer 2, system clock / 5: the 100 Hz tick"}, 165800, 165800},
      {{1, 0x0015, 0, 1000, "timer 1, system clock / 16"}, 16000, 16000},
      {{1, 0x0039, 31, 10, "timer 1, 32 kHz / 32, compare 10, restart"}, 161915, 161914},
      {{2, 0x0113, 0, 100, "timer 2, free-running: once round the counter"}, 100, 65536},
      {{1, 0x0115, 1, 0xFFFF, "timer 1, free-running at the top of the count"}, 16 * 2 * 0xFFFF,
       16 * 2 * 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.name);
    HardwareReset();
    AlignClock();
    const uint32_t bit = c.setting.timer == 1 ? IntTimer1 : IntTimer2;
    Program(c.setting);
    EXPECT_EQ(CyclesUntilPending(bit, c.first + 10), c.first);
    Acknowledge(c.setting.timer);
    EXPECT_EQ(Ipr() & bit, 0u);
    EXPECT_EQ(CyclesUntilPending(bit, c.second + 10), c.second);
  }
}

TEST_F(ChipTimers, StoppedAndUnconnectedSourcesNeverCount) {
  for (uint16_t tctl : {uint16_t(0x0011), uint16_t(0x0017), uint16_t(0x0012)}) {
    SCOPED_TRACE(tctl);
    HardwareReset();
    Program({2, tctl, 0, 5, ""});
    Advance(100000);
    EXPECT_EQ(Ipr(), 0u);
    EXPECT_EQ(DeviceGetWord(reg::TCN2), 0u);
  }
}

// TCN counts the prescaled pulses, starts again from 0 at the compare in restart mode and
// goes on past it free-running; a compare without IRQEN sets only the status.
TEST_F(ChipTimers, CountersReadBackAsTheyCount) {
  struct Step {
    uint64_t advance;
    uint16_t tcn;
    bool compared;
  };
  struct Case {
    TimerSetting setting;
    Step steps[3];
  };
  const Case cases[] = {
      {{2, 0x0003, 0, 1000, "restart"}, {{250, 250, false}, {749, 999, false}, {1, 0, true}}},
      {{2, 0x0103, 0, 1000, "free-running"}, {{999, 999, false}, {1, 1000, true}, {5, 1005, true}}},
      {{1, 0x0003, 3, 100, "prescaler 4"}, {{7, 1, false}, {1, 2, false}, {392, 0, true}}},
      {{1, 0x0005, 0, 0xFFFF, "system clock / 16"}, {{15, 0, false}, {1, 1, false}, {160, 11, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.name);
    HardwareReset();
    AlignClock();
    Program(c.setting);
    const uint32_t tcn = c.setting.timer == 1 ? reg::TCN1 : reg::TCN2;
    const uint32_t tstat = c.setting.timer == 1 ? reg::TSTAT1 : reg::TSTAT2;
    for (const Step& s : c.steps) {
      Advance(s.advance);
      EXPECT_EQ(DeviceGetWord(tcn), s.tcn);
      EXPECT_EQ((DeviceGetWord(tstat) & TimerCompare) != 0, s.compared);
    }
    EXPECT_EQ(Ipr(), 0u);
  }
}

// A timer left running without its interrupt for a long time is read back at once.
TEST_F(ChipTimers, ALongStretchUnreadIsCrossedInOneRead) {
  Program({2, 0x0003, 0, 3, "tiny period"});
  Advance(1'000'000'007);  // not a whole number of periods
  EXPECT_EQ(DeviceGetWord(reg::TCN2), 1'000'000'007u % 3);
  EXPECT_TRUE(DeviceGetWord(reg::TSTAT2) & TimerCompare);
}

TEST_F(ChipTimers, TimerInterruptsComeAtTheirLevels) {
  Program({1, 0x0013, 0, 10, ""});
  Program({2, 0x0013, 0, 20, ""});
  DevicePutLong(reg::IMR, ~uint32_t(IntTimer1 | IntTimer2));
  Advance(10);
  EXPECT_EQ(InterruptLevel(), 6);
  Acknowledge(1);
  DevicePutWord(reg::TCTL1, 0);
  Advance(10);
  EXPECT_EQ(InterruptLevel(), 4);
}

TEST_F(ChipTimers, TheWatchdogInterruptsOrResets) {
  // 100 pulses of the 32 kHz clock.
  DevicePutWord(reg::WRR, 100);
  DevicePutWord(reg::WCSR, WatchdogEnable | WatchdogInterrupt);
  EXPECT_EQ(CyclesUntilPending(IntWatchdog, 60000), 50599u);
  EXPECT_EQ(DeviceGetWord(reg::WCN), 0u);

  HardwareReset();
  DevicePutWord(reg::WRR, 100);
  DevicePutWord(reg::WCSR, WatchdogEnable);
  Advance(25000);
  EXPECT_EQ(DeviceGetWord(reg::WCN), 49u);
  DevicePutWord(reg::WCN, 0);  // software's service starts the count again
  Advance(50000);
  EXPECT_EQ(DeviceGetWord(reg::WCSR), uint32_t(WatchdogEnable));
  Advance(1000);
  EXPECT_EQ(DeviceGetWord(reg::WCSR), uint32_t(WatchdogReset));  // reset: off, and WRST set
  DevicePutWord(reg::WCSR, 0);
  EXPECT_EQ(DeviceGetWord(reg::WCSR), 0u);
}

// 9600 bits a second (UBAUD 0x010B): a frame of 10 bits is 10 x 16 x 2 x 54 cycles.
constexpr uint64_t FrameCycles9600 = 17280;

TEST_F(ChipTimers, TheTransmitterEmptiesAtItsBitRateAndInterrupts) {
  DevicePutWord(reg::UBAUD, 0x010B);
  DevicePutWord(reg::USTCNT, 0x8000 | UartTxEnable | UartEightBits | UartTxEmptyIrqEnable);
  EXPECT_EQ(Ipr(), uint32_t(IntUart));  // empty already
  DevicePutWord(reg::UTX, 'a');
  DevicePutWord(reg::UTX, 'b');
  EXPECT_EQ(Ipr(), 0u);
  uint16_t status = uint16_t(DeviceGetWord(reg::UTX));
  EXPECT_EQ(status & (UartTxEmpty | UartTxHalf | UartTxAvail), UartTxHalf | UartTxAvail);
  EXPECT_EQ(CyclesUntilPending(IntUart, 3 * FrameCycles9600), 2 * FrameCycles9600);
  EXPECT_TRUE(DeviceGetWord(reg::UTX) & UartTxEmpty);
}

TEST_F(ChipTimers, TheTransmitterSaysWhenASlotIsFree) {
  DevicePutWord(reg::UBAUD, 0x010B);
  DevicePutWord(reg::USTCNT, 0x8000 | UartTxEnable | UartEightBits | UartTxAvailIrqEnable);
  for (int i = 0; i < 8; ++i) DevicePutWord(reg::UTX, 'x');
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetWord(reg::UTX) & UartTxAvail, 0u);
  EXPECT_EQ(CyclesUntilPending(IntUart, 2 * FrameCycles9600), FrameCycles9600);
  EXPECT_TRUE(DeviceGetWord(reg::UTX) & UartTxAvail);
}

}  // namespace
