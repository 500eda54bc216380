// A debugger's stretches of a run: the run ends after `count` more executed instructions,
// as the run's instruction limit ends it (hardware.h), but the run as a whole does not count
// as ended (InstructionLimitReached stays false, so a headless run goes on). It takes the
// place of the instruction limit while set. Set while the emulation thread waits; 0 clears it.
#pragma once
#include <cstdint>

void SetStretchLimit(uint64_t count);
// True once the stretch limit has ended a run, until the next SetStretchLimit (any thread).
bool StretchLimitReached();
