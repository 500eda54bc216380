// The register accesses with behaviour beyond store and read back, each kept with its
// peripheral; the register block's dispatchers call them.
#pragma once
#include <cstdint>

// Timers and clock.
void WriteTctl2(uint16_t value);
void WriteTcmp2(uint16_t value);
// Timer 2's live count (not readable by the device).
uint16_t Timer2Count();
// Sets HardwareTick's countdown from the timer 2 and UART registers (after a reset).
void ScheduleHardwareTick();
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
void WriteUbaud(uint16_t value);
// UBAUD or USTCNT changed (a write or the reset): tells the host port.
void SerialLineChanged();
void SerialReceivePoll();
uint16_t ReadUrx();
uint16_t ReadUtx();
void WriteUtx(uint16_t value);  // the whole word already stored in UTX

// An unserved register write: the diagnostic tone, when the host has a sound device.
void DiagnosticTone();
