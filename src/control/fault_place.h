// Where a device fault happened, in words a developer recognises: the ROM routine the PC
// lies in (from the ROM's symbol map), else the device's latest system call.
#pragma once
#include <cstdint>
#include <string>

// The routine or system call nearest to a fault at `pc` ("EvtGetEvent"), empty when
// neither is known. While the emulation waits.
std::string NearestFaultPlace(uint32_t pc);

// The PC a hung device keeps coming back to: the one met most often in `steps` more
// instructions (the lowest of equals), so that the hangs of one loop share a PC whichever
// of its instructions, or of an interrupt's, the run stopped on. The device must be stopped;
// it is left stopped.
uint32_t BusiestPc(int steps);
