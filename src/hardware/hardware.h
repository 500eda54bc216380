// What the CPU and the control thread need from the device hardware.
#pragma once
#include <cstdint>

// Power-on state of the system register block.
void HardwareReset();
// Advances the device by one instruction (stopped = 0) or one STOP idle pass (stopped = 1).
void HardwareTick(int stopped);
// -1 when nothing is pending, else the level 1..7 of the highest pending unmasked source.
int InterruptLevel();
// IVR with its low three bits cleared.
int InterruptVectorBase();
// Answers a Palm OS system call on the host; true when it was answered.
bool SystemTrapIntercept(uint16_t trap_word);
// Sets up the UART with no host port.
void SerialInit();
