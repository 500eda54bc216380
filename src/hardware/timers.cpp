// Timer 1 and timer 2, the watchdog and the real-time clock.
//
// In the chip timing each timer counts the pulses of its clock source (the system clock,
// the system clock divided by 16 or the 32 kHz clock; nothing drives TIN, so it counts
// nothing) divided by its prescaler (TPRER + 1). When the count reaches TCMP the compare
// event sets TSTAT's COMP bit and, with IRQEN, the timer's interrupt; in restart mode the
// count starts again from 0 there, so that the period is TCMP pulses, and free-running it
// goes on to 0xFFFF and wraps. Counts are worked out from the cycle clock when they are
// read, and the next compare is an event of the hardware tick's schedule: nothing here
// runs per instruction. The watchdog counts the 32 kHz clock up to WRR; there it raises its
// interrupt (FI) or resets the device and sets WRST.
//
// In the classic timing timer 2 counts executed instructions (an idle step of the STOP wait
// is a compare) whatever its clock source and prescaler, timer 1 advances only when
// software reads its status, and TCN1 and TCN2 read 0xFFFF.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/interrupt_controller.h"
#include "hardware/machine_state.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"

namespace {

constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();
constexpr uint64_t Clock32k = 32768;

bool ChipTiming() { return CurrentTimingModel() == TimingModel::Chip; }

// Pulses of the 32 kHz clock from cycle 0 to cycle c of the system clock, and the first
// cycle at which the m-th pulse has come.
uint64_t Pulses32k(uint64_t c) {
  return c / SystemClockHz * Clock32k + c % SystemClockHz * Clock32k / SystemClockHz;
}
uint64_t CycleOf32kPulse(uint64_t m) {
  return m / Clock32k * SystemClockHz + (m % Clock32k * SystemClockHz + Clock32k - 1) / Clock32k;
}

// The pulses of a timer's clock source between the cycles a and b (a <= b).
uint64_t SourcePulses(uint16_t tctl, uint64_t a, uint64_t b) {
  if (!(tctl & TimerEnable)) return 0;
  switch (tctl & TimerClockSource) {
    case TimerClockSystem: return b - a;
    case TimerClockSystem16: return b / 16 - a / 16;
    case TimerClock32k: return Pulses32k(b) - Pulses32k(a);
    default: return 0;  // stopped, or TIN with nothing on it
  }
}

// The first cycle at which `s` (at least 1) pulses of the clock source have come since the
// cycle `base`; Never for a source that does not count.
uint64_t CycleOfPulses(uint16_t tctl, uint64_t base, uint64_t s) {
  if (!(tctl & TimerEnable)) return Never;
  switch (tctl & TimerClockSource) {
    case TimerClockSystem: return base + s;
    case TimerClockSystem16: return (base / 16 + s) * 16;
    case TimerClock32k: return CycleOf32kPulse(Pulses32k(base) + s);
    default: return Never;
  }
}

struct Timer {
  uint16_t &tctl, &tprer, &tcmp, &tstat, &tcn, &seen, &prescale;
  uint64_t& base;
  uint32_t source;  // its interrupt
};

Timer TimerNumber(int n) {
  if (n == 1)
    return {Chip.TCTL1, Chip.TPRER1, Chip.TCMP1, Chip.TSTAT1, Chip.TCN1,
            Chip.seen1, Chip.prescale1, Chip.timer1_base, IntTimer1};
  return {Chip.TCTL2, Chip.TPRER2, Chip.TCMP2, Chip.TSTAT2, Chip.TCN2,
          Chip.seen2, Chip.prescale2, Chip.timer2_base, IntTimer2};
}

uint32_t PrescaleDivisor(const Timer& t) { return uint32_t(t.tprer & 0xFF) + 1; }

// Moves the timer's base to the cycle `to`, which lies before its next compare.
void Advance(Timer t, uint64_t to) {
  if (to <= t.base) return;
  uint64_t total = t.prescale + SourcePulses(t.tctl, t.base, to);
  uint32_t divisor = PrescaleDivisor(t);
  t.tcn = uint16_t(t.tcn + total / divisor);
  t.prescale = uint16_t(total % divisor);
  t.base = to;
}

// The cycle of the timer's next compare event.
uint64_t NextCompare(const Timer& t) {
  uint32_t counts = uint16_t(t.tcmp - t.tcn);
  if (counts == 0) counts = 0x10000;  // at the compare value already: once round
  uint64_t pulses = uint64_t(counts) * PrescaleDivisor(t) - t.prescale;
  return CycleOfPulses(t.tctl, t.base, pulses);
}

// Serves every compare of the timer up to the cycle `now`, then brings its count there.
// After a compare the timer goes round in a fixed period (TCMP pulses of the prescaler in
// restart mode, 65536 free-running), so a long stretch without a look (a timer whose
// interrupt is off, read seldom) is crossed in one step rather than period by period.
void CatchUp(Timer t, uint64_t now) {
  for (uint64_t at = NextCompare(t); at <= now; at = NextCompare(t)) {
    Advance(t, at);
    t.tstat |= TimerCompare;
    if (!(t.tctl & TimerFreeRun)) t.tcn = 0;
    if (t.tctl & TimerIrqEnable) SetPending(t.source);
    uint64_t period = uint64_t(uint16_t(t.tcmp - t.tcn) ? uint16_t(t.tcmp - t.tcn) : 0x10000) *
                      PrescaleDivisor(t);
    uint64_t rounds = SourcePulses(t.tctl, t.base, now) / period;
    if (rounds > 1) t.base = CycleOfPulses(t.tctl, t.base, (rounds - 1) * period);
  }
  Advance(t, now);
}

// The cycle of the timer's next event: a compare that raises its interrupt (one that does
// not is seen when software reads the timer).
uint64_t NextTimerInterrupt(const Timer& t) {
  return (t.tctl & TimerIrqEnable) ? NextCompare(t) : Never;
}

// The watchdog: WCN counts the 32 kHz clock from watchdog_base up to WRR.
uint64_t NextWatchdogEvent() {
  if (!(Chip.WCSR & WatchdogEnable)) return Never;
  uint32_t counts = uint16_t(Chip.WRR - Chip.WCN);
  if (counts == 0) counts = 0x10000;
  return CycleOf32kPulse(Pulses32k(Chip.watchdog_base) + counts);
}

// Brings WCN up to the cycle `now`. The timeout itself is served only between instructions
// (`serve`, the slow path), since a reset cannot happen in the middle of one; a register
// access never sees it due, as the slow path comes at the first instruction boundary at or
// after it.
void WatchdogCatchUp(uint64_t now, bool serve) {
  if (!(Chip.WCSR & WatchdogEnable)) {
    Chip.watchdog_base = now;
    return;
  }
  if (NextWatchdogEvent() <= now) {
    if (!serve) return;
    Chip.WCN = 0;
    Chip.watchdog_base = now;
    if (Chip.WCSR & WatchdogInterrupt) {
      SetPending(IntWatchdog);
    } else {
      Chip.WCSR |= WatchdogReset;
      CpuResetByDevice();
    }
    return;
  }
  Chip.WCN = uint16_t(Chip.WCN + Pulses32k(now) - Pulses32k(Chip.watchdog_base));
  Chip.watchdog_base = now;
}

// Changes a timer's register with its count brought up to date first, then schedules again.
template <class Change>
void ChangeTimer(int n, Change change) {
  Timer t = TimerNumber(n);
  CatchUp(t, HardwareCycles());
  change(t);
  ScheduleHardwareTick();
}

}  // namespace

uint64_t NextTimerEvent() {
  uint64_t next = std::min(NextTimerInterrupt(TimerNumber(1)), NextTimerInterrupt(TimerNumber(2)));
  return std::min(next, NextWatchdogEvent());
}

void ServeTimerEvents(uint64_t now) {
  CatchUp(TimerNumber(1), now);
  CatchUp(TimerNumber(2), now);
  WatchdogCatchUp(now, true);
}

void ResetTimerBases() {
  uint64_t now = HardwareCycles();
  Chip.timer1_base = Chip.timer2_base = Chip.watchdog_base = now;
  Chip.prescale1 = Chip.prescale2 = 0;
}

// ---- The classic timing's timer 2.

void ClassicTimer2Count(uint32_t steps) {
  if (Chip.TCTL2 & TimerEnable) Chip.TCN2 = uint16_t(Chip.TCN2 + steps);
}

uint64_t ClassicStepsToEvent() {
  if (!(Chip.TCTL2 & TimerEnable)) return Never;
  if (Chip.TCMP2 == 0xFFFF) return 0x10000 - Chip.TCN2;  // no step compares; look again at the wrap
  if (Chip.TCN2 < Chip.TCMP2) return uint64_t(Chip.TCMP2) + 1 - Chip.TCN2;
  return 1;  // past the compare value (free-running): every step may compare
}

void ClassicTimer2Step(int stopped) {
  if ((Chip.TCTL2 & TimerEnable) && (Chip.TCN2 > Chip.TCMP2 || stopped)) {
    Chip.TSTAT2 |= TimerCompare;
    if (!(Chip.TCTL2 & TimerFreeRun)) Chip.TCN2 = 0;
    if (Chip.TCTL2 & TimerIrqEnable) SetPending(IntTimer2);
  }
}

uint16_t Timer2Count() {
  if (ChipTiming()) return ReadTimerCount(2);
  HardwareTickNow();  // brings the count up to date
  return Chip.TCN2;
}

// ---- Register accesses.

void WriteTimerControl(int n, uint16_t value) {
  if (!ChipTiming()) {
    if (n == 2) {
      HardwareTickNow();
      Chip.TCTL2 = value;
      ScheduleHardwareTick();
    } else {
      Chip.TCTL1 = value;
    }
    return;
  }
  ChangeTimer(n, [value](Timer t) {
    // A timer that is switched on starts counting from 0.
    if (!(t.tctl & TimerEnable) && (value & TimerEnable)) t.tcn = t.prescale = 0;
    t.tctl = value;
  });
}

void WriteTimerPrescaler(int n, uint16_t value) {
  if (!ChipTiming()) {
    TimerNumber(n).tprer = value;
    return;
  }
  ChangeTimer(n, [value](Timer t) {
    t.tprer = value;
    t.prescale = 0;
  });
}

void WriteTimerCompare(int n, uint16_t value) {
  if (!ChipTiming()) {
    if (n == 2) HardwareTickNow();
    TimerNumber(n).tcmp = value;
    if (n == 2) ScheduleHardwareTick();
    return;
  }
  ChangeTimer(n, [value](Timer t) { t.tcmp = value; });
}

uint16_t ReadTimerCount(int n) {
  if (!ChipTiming()) return 0xFFFF;
  Timer t = TimerNumber(n);
  CatchUp(t, HardwareCycles());
  return t.tcn;
}

uint16_t ReadTstat1() {
  if (ChipTiming()) {
    CatchUp(TimerNumber(1), HardwareCycles());
  } else {
    // Each status read stands for the passing of time.
    Chip.TCN1 = uint16_t(Chip.TCN1 + 16);
    if (int(Chip.TCN1) - int(Chip.TCMP1) < 16) {
      Chip.TSTAT1 |= TimerCompare;
      if (!(Chip.TCTL1 & TimerFreeRun)) Chip.TCN1 = 0;
    }
  }
  Chip.seen1 |= Chip.TSTAT1;
  return Chip.TSTAT1;
}

uint16_t ReadTstat2() {
  if (ChipTiming()) CatchUp(TimerNumber(2), HardwareCycles());
  Chip.seen2 |= Chip.TSTAT2;
  return Chip.TSTAT2;
}

namespace {

// A status bit clears only when software has read it as 1 since the previous status write
// and now writes 0 to it.
void WriteStatus(uint16_t& status, uint16_t& seen, uint16_t value, uint32_t source) {
  status &= uint16_t(value | ~seen);
  seen = 0;
  if (!(status & TimerCompare)) ClearPending(source);
}

}  // namespace

void WriteTstat1(uint16_t value) {
  if (ChipTiming()) CatchUp(TimerNumber(1), HardwareCycles());
  WriteStatus(Chip.TSTAT1, Chip.seen1, value, IntTimer1);
}

void WriteTstat2(uint16_t value) {
  if (ChipTiming()) CatchUp(TimerNumber(2), HardwareCycles());
  WriteStatus(Chip.TSTAT2, Chip.seen2, value, IntTimer2);
}

void WriteWatchdogControl(uint16_t value) {
  if (!ChipTiming()) {
    Chip.WCSR = value;
    return;
  }
  WatchdogCatchUp(HardwareCycles(), false);
  // WRST is the chip's own record of a watchdog reset: software only clears it.
  Chip.WCSR = uint16_t((value & ~WatchdogReset) | (Chip.WCSR & value & WatchdogReset));
  ScheduleHardwareTick();
}

void WriteWatchdogCompare(uint16_t value) {
  if (ChipTiming()) WatchdogCatchUp(HardwareCycles(), false);
  Chip.WRR = value;
  if (ChipTiming()) ScheduleHardwareTick();
}

void WriteWatchdogCount() {
  if (ChipTiming()) WatchdogCatchUp(HardwareCycles(), false);
  Chip.WCN = 0;
  if (ChipTiming()) ScheduleHardwareTick();
}

uint16_t ReadWatchdogCount() {
  if (ChipTiming()) WatchdogCatchUp(HardwareCycles(), false);
  return Chip.WCN;
}

namespace {

TimeOfDay HostTimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

TimeOfDayFunction time_of_day = HostTimeOfDay;

}  // namespace

void SetTimeOfDayFunction(TimeOfDayFunction source) {
  time_of_day = source ? source : HostTimeOfDay;
}

uint32_t ReadRtcTime() {
  TimeOfDay t = time_of_day();
  constexpr uint32_t fields = (0x1Fu << 24) | (0x3Fu << 16) | 0x3Fu;
  Chip.RTCTIME = (Chip.RTCTIME & ~fields) | (uint32_t(t.hour & 0x1F) << 24) |
                 (uint32_t(t.minute & 0x3F) << 16) | uint32_t(t.second & 0x3F);
  return Chip.RTCTIME;
}

namespace {

template <class Stream, class Registers>
void TimerFields(Stream& io, Registers& c) {
  io(c.tick_countdown), io(c.tick_scheduled), io(c.cycles_counted), io(c.instructions_counted),
      io(c.idle_ticks);
  io(c.TCTL1), io(c.TPRER1), io(c.TCMP1), io(c.TSTAT1), io(c.TCN1), io(c.seen1);
  io(c.TCTL2), io(c.TPRER2), io(c.TCMP2), io(c.TSTAT2), io(c.TCN2), io(c.seen2);
  io(c.timer1_base), io(c.timer2_base), io(c.prescale1), io(c.prescale2);
  io(c.WCSR), io(c.WRR), io(c.WCN), io(c.watchdog_base);
  io(c.RTCTIME), io(c.RTCALRM), io(c.RTCCTL), io(c.RTCISR), io(c.RTCIENR);
}

}  // namespace

void SaveTimerState(StateWriter& out) { TimerFields(out, Chip); }

bool LoadTimerState(StateReader& in, bool apply) {
  // A countdown beyond its start would count cycles backwards; a prescaler count must lie
  // below its divisor.
  return LoadChipFields(
      in, apply, [](auto& io, auto& c) { TimerFields(io, c); },
      [](const ChipRegisters& c) {
        int64_t left = c.tick_countdown >> 16;
        return left >= -(int64_t(1) << 20) && left <= c.tick_scheduled &&
               (c.tick_countdown & 0xFFFF) >= 0xFFFF - 2 * MaxStepsBetweenFlagChecks &&
               c.tick_scheduled < MaxCyclesBetweenFlagChecks &&
               c.prescale1 <= (c.TPRER1 & 0xFF) && c.prescale2 <= (c.TPRER2 & 0xFF) &&
               c.timer1_base <= c.cycles_counted + MaxCyclesBetweenFlagChecks &&
               c.timer2_base <= c.cycles_counted + MaxCyclesBetweenFlagChecks &&
               c.watchdog_base <= c.cycles_counted + MaxCyclesBetweenFlagChecks;
      });
}
