// Timer 1 and timer 2, the watchdog and the real-time clock. Timer 2 counts executed
// instructions (HardwareTick); timer 1 advances only when software reads its status.
#include <algorithm>
#include <atomic>
#include <ctime>

#include "cpu/cpu.h"

#include "hardware/hardware.h"
#include "hardware/script_hooks.h"
#include "hardware/machine_state.h"
#include "hardware/interrupt_controller.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"

namespace {

constexpr int32_t Never = 1 << 30;  // more than any number of steps to a compare

// The instruction count (HardwareInstructionTicks) at which the run ends; 0 for none.
uint64_t instruction_limit = 0;
std::atomic<bool> limit_reached{false};
// The instruction count at which the alarm's function runs; 0 for none.
uint64_t alarm_at = 0;
HardwareAlarmFunction alarm_due = nullptr;
uint64_t script_alarm_at = 0;
HardwareAlarmFunction script_alarm_due = nullptr;

// Shortens `steps` so that the countdown ends at the instruction that brings the count to
// `at` (at the next one when the count is there already).
void EndStepsAt(uint64_t at, int32_t& steps) {
  uint64_t now = HardwareInstructionTicks();
  uint64_t left = at > now ? at - now : 1;
  if (left < uint64_t(steps)) steps = int32_t(left);
}

// The steps counted since the last slow path (never fewer than were executed): the
// countdown, however often it is set again in between, ends at the latest when they reach
// MaxStepsBetweenFlagChecks.
int32_t steps_since_slow_path = 0;

// The steps counted down since the countdown was last set, added to the tick count and
// taken off the countdown's start.
int32_t TakeSteps() {
  int32_t steps = Chip.timer2_scheduled - Chip.tick_countdown;
  steps_since_slow_path = std::min(steps_since_slow_path + std::min(steps, MaxStepsBetweenFlagChecks),
                                   MaxStepsBetweenFlagChecks);
  Chip.ticks_counted += uint32_t(steps);
  Chip.timer2_scheduled = Chip.tick_countdown;
  return steps;
}

// Brings TCN2 and the tick count up to date.
void Timer2CatchUp() {
  int32_t steps = TakeSteps();
  if (Chip.TCTL2 & TimerEnable) Chip.TCN2 = uint16_t(Chip.TCN2 + steps);
}

}  // namespace

void ScheduleHardwareTick() {
  TakeSteps();  // none after a catch-up; a reset schedules without one
  int32_t steps = Never;
  if (Chip.TCTL2 & TimerEnable) {
    if (Chip.TCMP2 == 0xFFFF)
      steps = 0x10000 - Chip.TCN2;  // no instruction compares; look again at the wrap
    else if (Chip.TCN2 < Chip.TCMP2)
      steps = Chip.TCMP2 + 1 - Chip.TCN2;
    else
      steps = 1;  // past the compare value (free-running): every step may compare
  }
  if (Chip.USTCNT & UartRxEnable) steps = 1;  // the receiver is polled every step
  if (instruction_limit) EndStepsAt(instruction_limit, steps);
  if (alarm_at) EndStepsAt(alarm_at, steps);
  if (script_alarm_at) EndStepsAt(script_alarm_at, steps);
  steps = std::min(steps, std::max(MaxStepsBetweenFlagChecks - steps_since_slow_path, 1));
  // A flag already up is served after the next instruction.
  if (SpecialFlags.load(std::memory_order_relaxed)) steps = 1;
  Chip.tick_countdown = Chip.timer2_scheduled = steps - 1;
}

void HardwareTickNow() {
  Timer2CatchUp();
  ScheduleHardwareTick();
}

void HardwareTickAfterThisStep() {
  Timer2CatchUp();
  Chip.tick_countdown = Chip.timer2_scheduled = 0;
  steps_since_slow_path = MaxStepsBetweenFlagChecks;  // no rescheduling puts it off
}

void HardwareTickSlow(int stopped) {
  Timer2CatchUp();
  steps_since_slow_path = 0;
  if (stopped) ++Chip.idle_ticks;
  if ((Chip.TCTL2 & TimerEnable) && (Chip.TCN2 > Chip.TCMP2 || stopped)) {
    Chip.TSTAT2 |= TimerCompare;
    if (!(Chip.TCTL2 & TimerFreeRun)) Chip.TCN2 = 0;
    if (Chip.TCTL2 & TimerIrqEnable) SetPending(IntTimer2);
  }
  if (alarm_at && !stopped && HardwareInstructionTicks() >= alarm_at) {
    alarm_at = 0;
    alarm_due();  // may set the next alarm
  }
  if (script_alarm_due && (stopped || (script_alarm_at && HardwareInstructionTicks() >= script_alarm_at))) {
    script_alarm_at = 0;
    script_alarm_due();  // sets the next alarm, or clears it
  }
  if (instruction_limit && !stopped && HardwareInstructionTicks() >= instruction_limit) {
    instruction_limit = 0;
    EndRunAsInstructionLimit();
  }
  ScheduleHardwareTick();
  if (Chip.USTCNT & UartRxEnable) SerialReceivePoll();
}

void SetInstructionLimit(uint64_t count) {
  limit_reached.store(false);
  instruction_limit = count ? HardwareInstructionTicks() + count : 0;
  Timer2CatchUp();
  ScheduleHardwareTick();
}

bool InstructionLimitReached() { return limit_reached.load(); }

void EndRunAsInstructionLimit() {
  limit_reached.store(true);
  RaiseSpecialFlags(FlagInstructionLimit);
}

void SetHardwareAlarm(uint64_t at, HardwareAlarmFunction due) {
  alarm_at = due ? at : 0;
  alarm_due = due;
  Timer2CatchUp();
  ScheduleHardwareTick();
}

void SetScriptAlarm(uint64_t at, HardwareAlarmFunction due) {
  script_alarm_at = due ? at : 0;
  script_alarm_due = due;
  Timer2CatchUp();
  ScheduleHardwareTick();
}

uint64_t HardwareIdleTicks() { return Chip.idle_ticks; }

uint64_t HardwareInstructionTicks() {
  return Chip.ticks_counted + uint32_t(Chip.timer2_scheduled - Chip.tick_countdown) - Chip.idle_ticks;
}

void WriteUstcnt(uint16_t value) {
  Timer2CatchUp();
  Chip.USTCNT = value;
  ScheduleHardwareTick();
  SerialLineChanged();
}

uint16_t Timer2Count() {
  Timer2CatchUp();
  return Chip.TCN2;
}

void WriteTctl2(uint16_t value) {
  Timer2CatchUp();
  Chip.TCTL2 = value;
  ScheduleHardwareTick();
}

void WriteTcmp2(uint16_t value) {
  Timer2CatchUp();
  Chip.TCMP2 = value;
  ScheduleHardwareTick();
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

uint16_t ReadTstat1() {
  // Each status read stands for the passing of time.
  Chip.TCN1 = uint16_t(Chip.TCN1 + 16);
  if (int(Chip.TCN1) - int(Chip.TCMP1) < 16) {
    Chip.TSTAT1 |= TimerCompare;
    if (!(Chip.TCTL1 & TimerFreeRun)) Chip.TCN1 = 0;
  }
  Chip.seen1 |= Chip.TSTAT1;
  return Chip.TSTAT1;
}

uint16_t ReadTstat2() {
  Chip.seen2 |= Chip.TSTAT2;
  return Chip.TSTAT2;
}

void WriteTstat1(uint16_t value) { WriteStatus(Chip.TSTAT1, Chip.seen1, value, IntTimer1); }
void WriteTstat2(uint16_t value) { WriteStatus(Chip.TSTAT2, Chip.seen2, value, IntTimer2); }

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
  io(c.tick_countdown), io(c.timer2_scheduled), io(c.ticks_counted), io(c.idle_ticks);
  io(c.TCTL1), io(c.TPRER1), io(c.TCMP1), io(c.TSTAT1), io(c.TCN1), io(c.seen1);
  io(c.TCTL2), io(c.TPRER2), io(c.TCMP2), io(c.TSTAT2), io(c.TCN2), io(c.seen2);
  io(c.WCSR), io(c.WCN);
  io(c.RTCTIME), io(c.RTCALRM), io(c.RTCCTL), io(c.RTCISR), io(c.RTCIENR);
}

}  // namespace

void SaveTimerState(StateWriter& out) { TimerFields(out, Chip); }

bool LoadTimerState(StateReader& in, bool apply) {
  // A countdown beyond its start would count steps backwards.
  return LoadChipFields(
      in, apply, [](auto& io, auto& c) { TimerFields(io, c); },
      [](const ChipRegisters& c) {
        return c.tick_countdown >= -1 && c.tick_countdown <= c.timer2_scheduled;
      });
}
