// The register accesses with behaviour beyond store and read back, each kept with its
// peripheral; the register block's dispatchers call them.
#pragma once
#include <chrono>
#include <cstdint>

// The hardware tick's schedule (device_clock.cpp): sets the countdown to the nearest event
// (after a reset or a change of what the events depend on).
void ScheduleHardwareTick();
// The same after a reset of the register block.
void ResetHardwareCountdown();
// The STOP wait's idle step: the cycle at which it ends (the next event that can wake the
// CPU, at most 10 ms on), and counting it once it has passed.
uint64_t IdleStepEnd();
void CountIdleStep(uint64_t end);

// Timers and clock (timers.cpp). In the chip timing the timers and the watchdog give the
// cycle of their next event (~0 for none) and serve the events due at a cycle; in the
// classic timing timer 2 counts steps and compares at the slow path.
uint64_t NextTimerEvent();
void ServeTimerEvents(uint64_t now);
void ClassicTimer2Count(uint32_t steps);
uint64_t ClassicStepsToEvent();
void ClassicTimer2Step(int stopped);
void WriteTimerControl(int timer, uint16_t value);
void WriteTimerPrescaler(int timer, uint16_t value);
void WriteTimerCompare(int timer, uint16_t value);
uint16_t ReadTimerCount(int timer);
void WriteWatchdogControl(uint16_t value);
void WriteWatchdogCompare(uint16_t value);
void WriteWatchdogCount();
uint16_t ReadWatchdogCount();
// Timer 2's live count (classic timing: the instructions counted).
uint16_t Timer2Count();
// Starts the chip timing's timers from the clock's present value (after a reset).
void ResetTimerBases();
uint16_t ReadTstat1();
uint16_t ReadTstat2();
void WriteTstat1(uint16_t value);
void WriteTstat2(uint16_t value);
uint32_t ReadRtcTime();

// The clock RTCTIME reads: the host's local time of day unless replaced (null restores it).
struct TimeOfDay {
  int hour, minute, second;
};
using TimeOfDayFunction = TimeOfDay (*)();
void SetTimeOfDayFunction(TimeOfDayFunction source);

// Port D and the digitizer.
void WritePdData(uint8_t value);
void WritePdIrqEnable(uint8_t value);
void WritePdEdgeSelect(uint8_t value);
void WriteSpiControl(uint16_t value);

// UART.
void WriteUstcnt(uint16_t value);  // keeps HardwareTick's countdown in step
// Empties the transmitter (the register block's reset).
void SerialReset();
// The transmitter's next event (a byte sent) and serving it, in the chip timing.
uint64_t NextSerialEvent();
void ServeSerialEvents(uint64_t now);

// Pacing the device to host time (device_pace.cpp): the cycle at which it next compares the
// two clocks, and the comparison (which may sleep).
uint64_t NextPaceEvent();
void ServePaceEvent(uint64_t now);
// The host time `cycles` of device time take at the device's speed (at speed 0, as at 1).
std::chrono::nanoseconds HostTimeOfCycles(uint64_t cycles);
void WriteUbaud(uint16_t value);
// UBAUD or USTCNT changed (a write or the reset): tells the host port.
void SerialLineChanged();
void SerialReceivePoll(bool stopped);
uint16_t ReadUrx();
uint16_t ReadUtx();
void WriteUtx(uint16_t value);  // the whole word already stored in UTX

// An unserved register write: the diagnostic tone, when the host has a sound device.
void DiagnosticTone();
