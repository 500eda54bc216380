// The benchmark's 68000 workload, embedded in the benchmark programs, as the device's ROM.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hardware/host_access.h"
#include "hardware/memory.h"

extern const uint8_t BenchRom[];
extern const size_t BenchRomSize;

// Puts the workload into the ROM block (which MemoryInitBlank made).
inline void LoadRom() {
  uint16_t* rom = DeviceTranslate(RomBase);
  for (uint32_t i = 0; i < RomBytes / 2; ++i) {
    uint32_t b = 2 * i;
    uint8_t hi = b < BenchRomSize ? BenchRom[b] : 0;
    uint8_t lo = b + 1 < BenchRomSize ? BenchRom[b + 1] : 0;
    rom[i] = uint16_t((hi << 8) | lo);
  }
}
