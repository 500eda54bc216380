// Words the debuggers write over the program (the breakpoint word) while the device runs,
// each kept with the program's own word, so that a copy of the RAM taken meanwhile (a
// periodic save) holds the program and not the breakpoints.
#pragma once
#include <cstdint>

// Writes `word` into the host memory behind the device address; the program's word there is
// kept the first time (a second plant at one address keeps the first one's). False, and
// nothing written, where no memory is behind the address.
bool PlantWord(uint32_t address, uint16_t word);

// Writes `word` back at the address and forgets what was planted there.
void RestorePlantedWord(uint32_t address, uint16_t word);

// Copies the RAM (RamBytes bytes, as the RAM image holds it) into `target` with the
// program's own word wherever a word is planted.
void CopyProgramRam(uint16_t* target);

// Puts the program's own word back wherever a word is planted in RAM, in a copy of the RAM
// held as device bytes (RamBytes of them, in device order): a snapshot of the machine.
void PatchProgramWords(uint8_t* ram_bytes);

// Around a copy of the process (process_copy.h): the lock that planting and copying take, held.
void HoldPlantedWords();
void ReleasePlantedWords();
