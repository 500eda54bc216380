// What the CPU and the control thread need from the device hardware.
#pragma once
#include <cstdint>

#include "hardware/chip_registers.h"

// Power-on state of the system register block; also clears SpecialFlags.
void HardwareReset();
// -1 when nothing is pending, else the level 1..7 of the highest pending unmasked source.
int InterruptLevel();
// IVR with its low three bits cleared.
int InterruptVectorBase();
// Answers a Palm OS system call on the host; true when it was answered.
bool SystemTrapIntercept(uint16_t trap_word);
// The trap word of the device's latest system call since start-up, 0 before the first
// (emulation thread, or any thread while it waits).
uint16_t LastSystemTrap();
// Sets up the UART with no host port, then resets the register block.
void SerialInit();

// The device's timing model. Chip: every instruction adds its 68000 cycle count to the
// cycle clock, and the timers, watchdog and UART run from that clock as the MC68328 does
// (the default). Classic: timer 2 counts executed instructions whatever its clock source
// and prescaler, timer 1 advances only when its status is read, the counters read 0xFFFF,
// the UART is always ready to transmit, and the device clock is the instruction count with
// each idle step of the STOP wait counted as 10 ms. Set while the emulation thread waits,
// before the device first runs (a change later takes effect at the next reset).
enum class TimingModel { Chip, Classic };
void SetTimingModel(TimingModel model);
TimingModel CurrentTimingModel();

// The system clock the cycle clock counts: 16.58 MHz.
constexpr uint64_t SystemClockHz = 16'580'000;

// The device's speed: the cycle clock follows host time at `factor` times the system clock
// (1, 2, 4), or 0 for as fast as the host goes. Any thread; takes effect within a few
// microseconds of device time.
void SetDeviceSpeed(int factor);
int DeviceSpeed();

// One pass of the STOP wait: sleeps until the idle step is over, or less when the serial
// link brings a byte (WakeIdleDevice); then HardwareIdleTick counts the idle step, or only
// polls the receiver when the sleep was cut short. An idle step lets device time pass to
// the next event that can wake the CPU (at most 10 ms of it); in the classic timing it is
// 10 ms and a compare of timer 2.
void HardwareIdleSleep();
void HardwareIdleTick();

// Instructions executed so far (emulation thread, or any thread while it waits).
uint64_t HardwareInstructionTicks();
// The cycle clock: the cycles of the instructions executed and of the exceptions taken, and
// the time the CPU spent in STOP (emulation thread, or any thread while it waits).
uint64_t HardwareCycles();
// The device clock, in cycles of the system clock: the cycle clock, or in the classic
// timing the instruction count with 165,800 cycles for each idle step of the STOP wait.
uint64_t HardwareDeviceClock();

// Ends the run after `count` more executed instructions (0: no limit): the slow path of
// HardwareTick is brought forward to that instruction and then asks the run loop to return,
// right after that instruction even when it is a STOP. Set while the emulation thread waits.
void SetInstructionLimit(uint64_t count);
// True once the limit has ended a run (any thread).
bool InstructionLimitReached();
// Ends the run at this instruction boundary as a reached instruction limit does (emulation
// thread: an alarm's function or an idle pass).
void EndRunAsInstructionLimit();

// An alarm at a device clock value (HardwareDeviceClock): `due` runs on the emulation
// thread right after the instruction that brings the clock to `at` or past it (after the
// next one when the clock is there already), or in the STOP wait when the idle time reaches
// it, before the run loop's boundary work. Costs the run loop nothing: the countdown of
// HardwareTick is brought forward to it. One alarm at a time; a null `due` clears it. Set on
// the emulation thread or while it waits.
using HardwareAlarmFunction = void (*)();
void SetHardwareAlarm(uint64_t at, HardwareAlarmFunction due);

// Idle steps of the STOP wait counted so far (emulation thread).
uint64_t HardwareIdleTicks();
// The idle steps of the STOP wait this process has counted (whatever machine states were
// loaded), and the instruction count at the last one (emulation thread, or any thread while
// it waits). A run stopped in the wait after idle steps stands at the same instruction count
// as one ended by an instruction limit right after the STOP, but not in the same state.
uint64_t HardwareIdleStepsCounted();
uint64_t HardwareLastIdleStepInstruction();

// How the STOP wait spends host time. HostTime: each idle step is slept on the host (the
// device time it lets pass, at the pace SetDevicePace asks), cut short by a serial byte
// (the default). Otherwise every pass is one whole idle step, whatever the host does, so
// that the device sees nothing of host time: FullStepsPaced still sleeps (a window the user
// watches), FullStepsUnpaced does not sleep at all. In both, `before_step` runs at the start
// of every pass and `after_step` right after its step is counted, on the emulation thread
// (either may be null).
enum class IdlePacing { HostTime, FullStepsPaced, FullStepsUnpaced };
void SetIdlePacing(IdlePacing pacing, void (*before_step)(), void (*after_step)());

// The most cycles between two slow paths of HardwareTick. The run loop looks at SpecialFlags
// only in the slow path; a flag raised on the emulation thread brings the slow path forward
// at once (RaiseSpecialFlags), one raised by another thread is seen at the latest after this
// many cycles (a few microseconds of host time). As no instruction takes fewer than
// MinInstructionCycles, it also bounds the instructions between two slow paths, on which the
// run loop relies to bound how far the PC can run on without a look at the fetch window.
constexpr int32_t MinInstructionCycles = 4;
constexpr int32_t MaxStepsBetweenFlagChecks = 2048;
constexpr int32_t MaxCyclesBetweenFlagChecks = MaxStepsBetweenFlagChecks * MinInstructionCycles;

// What one instruction of `cycles` cycles takes off the countdown (see
// ChipRegisters::tick_countdown).
constexpr int64_t CycleStep(int32_t cycles) { return int64_t(cycles) * 65536 + 1; }
// Cycles that are not an instruction's own (an exception's processing, an interrupt's
// acknowledge), added to the clock where they happen (emulation thread).
inline void ChargeCycles(int32_t cycles) { Chip.tick_countdown -= int64_t(cycles) * 65536; }
// Takes back what the run loop counts for an instruction of `cycles` cycles that became a
// stop before it happened (a breakpoint word, an exception the debugger catches): the
// instruction count and the clock stay where they were, as in a run without the stop.
// The countdown itself is left alone (its sign brings the stop's slow path): the count and the
// clock it adds to are set back instead, and the instruction's own step is taken off them.
inline void UncountInstruction(int32_t cycles) {
  Chip.instructions_counted -= 1;
  Chip.cycles_counted -= uint64_t(cycles);
}

// The slow path of HardwareTick: the events that are due (timer compares, the watchdog,
// the UART, an alarm, the instruction limit), then the UART receive poll.
void HardwareTickSlow(int stopped);

// Brings the slow path of HardwareTick forward to the next instruction when a SpecialFlags
// bit is up (emulation thread only; the clock stays exact).
void HardwareTickNow();
// Brings the slow path of HardwareTick forward to the end of the current instruction,
// whatever the flags and whatever sets the countdown again before then (emulation thread
// only; the clock stays exact).
void HardwareTickAfterThisStep();
// True when the countdown is set further than a run without window checks may go (a
// countdown loaded from a snapshot of another timing).
inline bool HardwareCountdownTooLong() {
  return Chip.tick_countdown >= int64_t(MaxCyclesBetweenFlagChecks) * 65536;
}

// One whole idle step of the STOP wait, counted at once (no host sleep).
void HardwareIdleStep();

// Advances the device by one instruction of `cycles` cycles (stopped = 0) or one STOP idle
// pass (stopped = 1). The run loop does the same inline (NextInstruction): an ordinary
// instruction costs one subtraction and one sign test; nothing here locks, allocates or
// waits. The run loop serves SpecialFlags after the slow path only.
inline void HardwareTick(int stopped, int32_t cycles = MinInstructionCycles) {
  if (stopped) {
    HardwareIdleStep();
    return;
  }
  if ((Chip.tick_countdown -= CycleStep(cycles)) < 0) [[unlikely]] HardwareTickSlow(0);
}
