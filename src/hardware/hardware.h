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
// Sets up the UART with no host port, then resets the register block.
void SerialInit();

// One pass of the STOP wait: sleeps until the idle step's 10 ms are over, or less when the
// serial link brings a byte (WakeIdleDevice); then HardwareIdleTick counts the idle step, or
// only polls the receiver when the sleep was cut short.
void HardwareIdleSleep();
void HardwareIdleTick();

// HardwareTick(0) calls so far, that is instructions executed (emulation thread only).
uint64_t HardwareInstructionTicks();

// Ends the run after `count` more executed instructions (0: no limit): the slow path of
// HardwareTick is brought forward to that instruction and then asks the run loop to return,
// right after that instruction even when it is a STOP. Set while the emulation thread waits.
void SetInstructionLimit(uint64_t count);
// True once the limit has ended a run (any thread).
bool InstructionLimitReached();
// Ends the run at this instruction boundary as a reached instruction limit does (emulation
// thread: an alarm's function or an idle pass).
void EndRunAsInstructionLimit();

// An alarm at an instruction count: `due` runs on the emulation thread right after the
// instruction that brings HardwareInstructionTicks to `at` (after the next one when the
// count is past it), before the run loop's boundary work. Costs the run loop nothing: the
// countdown of HardwareTick is brought forward to it. One alarm at a time; a null `due`
// clears it. Set on the emulation thread or while it waits.
using HardwareAlarmFunction = void (*)();
void SetHardwareAlarm(uint64_t at, HardwareAlarmFunction due);

// Idle steps of the STOP wait counted so far (emulation thread).
uint64_t HardwareIdleTicks();

// How the STOP wait spends host time. HostTime: each idle step is 10 ms of host sleep, cut
// short by a serial byte (the default). Otherwise every pass is one whole idle step, whatever
// the host does, so that the device sees nothing of host time: FullStepsPaced still sleeps
// 10 ms a step (a window the user watches), FullStepsUnpaced does not sleep at all. In both,
// `before_step` runs at the start of every pass and `after_step` right after its step is
// counted, on the emulation thread (either may be null).
enum class IdlePacing { HostTime, FullStepsPaced, FullStepsUnpaced };
void SetIdlePacing(IdlePacing pacing, void (*before_step)(), void (*after_step)());

// The most instructions between two slow paths of HardwareTick. The run loop looks at
// SpecialFlags only in the slow path; a flag raised on the emulation thread brings the slow
// path forward at once (RaiseSpecialFlags), one raised by another thread is seen at the
// latest after this many instructions (a few microseconds of host time). The run loop also
// relies on it to bound how far the PC can run on without a look at the fetch window.
constexpr int32_t MaxStepsBetweenFlagChecks = 1024;

// The slow path of HardwareTick: timer 2's step (a count past TCMP2, or an idle pass, is a
// compare event), then the UART receive poll.
void HardwareTickSlow(int stopped);

// Brings the slow path of HardwareTick forward to the next instruction when a SpecialFlags
// bit is up (emulation thread only; the count of instructions stays exact).
void HardwareTickNow();
// Brings the slow path of HardwareTick forward to the end of the current instruction,
// whatever the flags and whatever sets the countdown again before then (emulation thread
// only; the count of instructions stays exact).
void HardwareTickAfterThisStep();

// Advances the device by one instruction (stopped = 0) or one STOP idle pass (stopped = 1):
// timer 2 counts one step, then the UART receiver is polled. Both are kept behind one
// countdown to the next step that can change anything (a possible timer compare, or every
// step while the receiver is on, and never more than a fixed number of instructions, or the
// next one while a SpecialFlags bit is up), so an ordinary instruction costs one decrement
// and one sign test; nothing here locks, allocates or waits. The run loop serves SpecialFlags
// after the slow path only.
inline void HardwareTick(int stopped) {
  if (--Chip.tick_countdown < 0 || stopped) [[unlikely]] HardwareTickSlow(stopped);
}
