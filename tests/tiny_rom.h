// A ROM image of a few instructions for runs that need a device that simply keeps going.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

// Reset vectors, then "MOVE.W #$1234,$10000000; BRA.S *" at 0x10C00008.
inline std::vector<uint8_t> LoopingRom() {
  std::vector<uint8_t> rom(524288, 0);
  const uint8_t code[] = {0x10, 0x00, 0x10, 0x00,  0x10, 0xC0, 0x00, 0x08,
                          0x33, 0xFC, 0x12, 0x34,  0x10, 0x00, 0x00, 0x00,
                          0x60, 0xFE};
  std::copy(std::begin(code), std::end(code), rom.begin());
  return rom;
}
