// The device's clock and the hardware tick's countdown: the cycle clock and the instruction
// count, the schedule of the next slow path (the nearest event that can change anything),
// the instruction limit and the alarm of repeatable runs. The run loop only subtracts each
// instruction's step from the countdown (CycleStep) and tests its sign; everything else
// happens here, at the slow path, with the counts brought up to date first.
#include <algorithm>
#include <atomic>
#include <limits>

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory_watch.h"
#include "hardware/peripherals.h"
#include "hardware/script_hooks.h"
#include "hardware/stretch_limit.h"
#include "hardware/register_map.h"

namespace {

TimingModel timing = TimingModel::Chip;  // set while the emulation thread waits

// The instruction count at which the run ends; 0 for none.
uint64_t instruction_limit = 0;
std::atomic<bool> limit_reached{false};
bool limit_is_stretch = false;  // the limit is a debugger's stretch (stretch_limit.h)
std::atomic<bool> stretch_reached{false};
// The idle steps counted, and the instruction count at the last one (not the machine's).
uint64_t idle_steps_counted = 0;
uint64_t last_idle_step_instruction = 0;
// The device clock value at which the alarm's function runs; 0 for none.
uint64_t alarm_at = 0;
HardwareAlarmFunction alarm_due = nullptr;
// The scripts' alarm, at an instruction count or a device clock value; it also runs at every
// idle step.
uint64_t script_alarm_at = 0, script_alarm_clock = 0;
HardwareAlarmFunction script_alarm_due = nullptr;

// The cycles counted since the last slow path (never fewer than were executed): the
// countdown, however often it is set again in between, ends at the latest when they reach
// MaxCyclesBetweenFlagChecks.
int64_t cycles_since_slow_path = 0;

constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();

// Sets the countdown to end after `cycles` more cycles (at least 1).
void SetCountdown(int64_t cycles) {
  Chip.tick_scheduled = std::max<int64_t>(cycles, 1) - 1;
  Chip.tick_countdown = Chip.tick_scheduled * 65536 + 0xFFFF;
}

// Adds the cycles and instructions counted down since the countdown was last set to the
// clock and the count, and starts the countdown again from what is left of it.
void TakeSteps() {
  int64_t left = Chip.tick_countdown >> 16;
  uint32_t steps = 0xFFFF - uint32_t(Chip.tick_countdown & 0xFFFF);
  int64_t cycles = Chip.tick_scheduled - left;
  Chip.cycles_counted += uint64_t(cycles);
  Chip.instructions_counted += steps;
  cycles_since_slow_path = std::min<int64_t>(cycles_since_slow_path + cycles, MaxCyclesBetweenFlagChecks);
  Chip.tick_scheduled = left;
  Chip.tick_countdown = left * 65536 + 0xFFFF;
  if (timing == TimingModel::Classic && steps) ClassicTimer2Count(steps);
}

}  // namespace

void SetTimingModel(TimingModel model) { timing = model; }
TimingModel CurrentTimingModel() { return timing; }

uint64_t HardwareInstructionTicks() {
  return Chip.instructions_counted + (0xFFFF - uint32_t(Chip.tick_countdown & 0xFFFF));
}

uint64_t HardwareCycles() {
  return Chip.cycles_counted + uint64_t(Chip.tick_scheduled - (Chip.tick_countdown >> 16));
}

uint64_t HardwareDeviceClock() {
  if (timing == TimingModel::Classic)
    return HardwareInstructionTicks() + Chip.idle_ticks * (SystemClockHz / 100);
  return HardwareCycles();
}

uint64_t HardwareIdleTicks() { return Chip.idle_ticks; }
uint64_t HardwareIdleStepsCounted() { return idle_steps_counted; }
uint64_t HardwareLastIdleStepInstruction() { return last_idle_step_instruction; }

void ScheduleHardwareTick() {
  TakeSteps();
  int64_t cycles = std::max<int64_t>(MaxCyclesBetweenFlagChecks - cycles_since_slow_path, 1);
  // An event at a cycle of the clock ends the countdown at the instruction that reaches it.
  const uint64_t now = Chip.cycles_counted;
  auto until_cycle = [&](uint64_t at) {
    if (at != Never) cycles = std::min<int64_t>(cycles, at > now ? int64_t(std::min<uint64_t>(at - now, MaxCyclesBetweenFlagChecks)) : 1);
  };
  // One k instructions ahead: no instruction is shorter than MinInstructionCycles, so the
  // countdown ends at that instruction or before it (and is then set again).
  auto within_steps = [&](uint64_t k) {
    k = std::clamp<uint64_t>(k, 1, MaxStepsBetweenFlagChecks);
    cycles = std::min<int64_t>(cycles, int64_t(k) * MinInstructionCycles);
  };
  const uint64_t instructions = Chip.instructions_counted;
  if (timing == TimingModel::Chip) {
    until_cycle(NextTimerEvent());
    until_cycle(NextSerialEvent());
    if (alarm_at) until_cycle(alarm_at);
  } else {
    within_steps(ClassicStepsToEvent());
    if (alarm_at) {
      uint64_t clock = HardwareDeviceClock();
      within_steps(alarm_at > clock ? alarm_at - clock : 1);
    }
  }
  until_cycle(NextPaceEvent());
  if (Chip.USTCNT & UartRxEnable) within_steps(1);  // the receiver is polled every step
  if (instruction_limit) within_steps(instruction_limit > instructions ? instruction_limit - instructions : 1);
  if (script_alarm_at) within_steps(script_alarm_at > instructions ? script_alarm_at - instructions : 1);
  if (script_alarm_clock) {
    if (timing == TimingModel::Chip) {
      until_cycle(script_alarm_clock);
    } else {
      uint64_t clock = HardwareDeviceClock();
      within_steps(script_alarm_clock > clock ? script_alarm_clock - clock : 1);
    }
  }
  // A flag already up is served after the next instruction.
  if (SpecialFlags.load(std::memory_order_relaxed)) cycles = 1;
  SetCountdown(cycles);
}

void HardwareTickNow() { ScheduleHardwareTick(); }

void HardwareTickAfterThisStep() {
  TakeSteps();
  SetCountdown(1);
  cycles_since_slow_path = MaxCyclesBetweenFlagChecks;  // no rescheduling puts it off
}

void HardwareTickSlow(int stopped) {
  TakeSteps();
  cycles_since_slow_path = 0;
  if (WatchHitPending) [[unlikely]] ServeWatchHit();
  if (timing == TimingModel::Chip) {
    ServeTimerEvents(Chip.cycles_counted);
    ServeSerialEvents(Chip.cycles_counted);
  } else {
    ClassicTimer2Step(stopped);
  }
  ServePaceEvent(Chip.cycles_counted);
  // (In the classic timing the STOP wait's passes deliver what is due themselves.)
  if (alarm_at && (!stopped || timing == TimingModel::Chip) && HardwareDeviceClock() >= alarm_at) {
    alarm_at = 0;
    alarm_due();  // may set the next alarm
  }
  // Right after the alarm: a recorded run's byte delivered here live is delivered by the
  // alarm at the same place when replayed.
  if (Chip.USTCNT & UartRxEnable) SerialReceivePoll(stopped != 0);
  if (script_alarm_due &&
      (stopped || (script_alarm_at && HardwareInstructionTicks() >= script_alarm_at) ||
       (script_alarm_clock && HardwareDeviceClock() >= script_alarm_clock))) {
    script_alarm_at = script_alarm_clock = 0;
    script_alarm_due();  // sets the next alarm, or clears it
  }
  if (instruction_limit && !stopped && HardwareInstructionTicks() >= instruction_limit) {
    instruction_limit = 0;
    if (limit_is_stretch) {
      stretch_reached.store(true);
      RaiseSpecialFlags(FlagInstructionLimit);
    } else {
      EndRunAsInstructionLimit();
    }
  }
  ScheduleHardwareTick();
}

uint64_t IdleStepEnd() {
  const uint64_t now = HardwareCycles();
  uint64_t end = now + SystemClockHz / 100;
  if (timing == TimingModel::Classic) return end;
  end = std::min({end, NextTimerEvent(), NextSerialEvent()});
  if (alarm_at) end = std::min(end, alarm_at);
  return std::max(end, now + 1);
}

void CountIdleStep(uint64_t end) {
  ++idle_steps_counted;
  last_idle_step_instruction = HardwareInstructionTicks();
  if (timing == TimingModel::Classic) {
    ++Chip.idle_ticks;
  } else {
    TakeSteps();
    if (end > Chip.cycles_counted) Chip.cycles_counted = end;
  }
  HardwareTickSlow(1);
}

void SetStretchLimit(uint64_t count) {
  stretch_reached.store(false);
  limit_is_stretch = count != 0;
  instruction_limit = count ? HardwareInstructionTicks() + count : 0;
  ScheduleHardwareTick();
}

bool StretchLimitReached() { return stretch_reached.load(); }

void SetInstructionLimit(uint64_t count) {
  limit_is_stretch = false;
  limit_reached.store(false);
  instruction_limit = count ? HardwareInstructionTicks() + count : 0;
  ScheduleHardwareTick();
}

bool InstructionLimitReached() { return limit_reached.load(); }

void EndRunAsInstructionLimit() {
  limit_reached.store(true);
  RaiseSpecialFlags(FlagInstructionLimit);
}

void SetHardwareAlarm(uint64_t at, HardwareAlarmFunction due) {
  alarm_at = due ? std::max<uint64_t>(at, 1) : 0;
  alarm_due = due;
  ScheduleHardwareTick();
}

void SetScriptAlarm(uint64_t at_instruction, uint64_t at_clock, HardwareAlarmFunction due) {
  script_alarm_at = due ? at_instruction : 0;
  script_alarm_clock = due ? at_clock : 0;
  script_alarm_due = due;
  ScheduleHardwareTick();
}

void ResetHardwareCountdown() {
  cycles_since_slow_path = 0;
  ScheduleHardwareTick();
}

void HardwareIdleStep() { CountIdleStep(IdleStepEnd()); }
