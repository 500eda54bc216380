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

// The rare paths of HardwareTick.
void Timer2Step(int stopped);
void SerialReceivePoll();

// Advances the device by one instruction (stopped = 0) or one STOP idle pass (stopped = 1):
// timer 2 counts one step, and a count past TCMP2 (or an idle pass) is a compare event;
// then the UART receiver is polled. The count is kept as a countdown to the next possible
// compare, so an ordinary instruction costs one decrement and one bit test; nothing here
// locks, allocates or waits.
inline void HardwareTick(int stopped) {
  if (--Chip.timer2_countdown <= 0 || stopped) Timer2Step(stopped);
  if (Chip.USTCNT & 0x8000) SerialReceivePoll();
}
