// Placeholder until the register block arrives: no devices, nothing pending.
#include "hardware/hardware.h"
#include "hardware/memory.h"

void HardwareReset() {}
void HardwareTick(int) {}
int InterruptLevel() { return -1; }
int InterruptVectorBase() { return 0; }
bool SystemTrapIntercept(uint16_t) { return false; }
void SerialInit() {}

const MemoryBank RegisterBank = DummyBank;
