// Periodic saves of the RAM image while the device runs, so that a killed process or a power
// cut loses at most the last period. The device is paused at an instruction boundary just long
// enough to copy its RAM; the copy is written from the autosave thread, crash-safely, while the
// device runs on. Nothing is saved while the device is held stopped (debugger, start-up) or
// while the host runs routines in it (installation).
#pragma once
#include <cstdint>

// Starts the autosave thread with this period in seconds (0: no periodic saves), or changes
// the period of the running one.
void StartAutosave(uint32_t seconds);
// Ends the autosave thread, waiting for a save in progress; before the exit save.
void StopAutosave();
// One periodic save now, on the caller's thread: true when the copy was taken and written.
bool AutosaveNow();
// The device's pause of the last periodic save, in microseconds (0 before the first).
uint32_t LastAutosavePauseMicroseconds();
