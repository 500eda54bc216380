// Where a device fault happened, in words a developer recognises: the ROM routine the PC
// lies in (from the ROM's symbol map), else the device's latest system call.
#pragma once
#include <cstdint>
#include <string>

// The routine or system call nearest to a fault at `pc` ("EvtGetEvent"), empty when
// neither is known. While the emulation waits.
std::string NearestFaultPlace(uint32_t pc);
