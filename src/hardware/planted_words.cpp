// The planted words and the program's words behind them.
#include "hardware/planted_words.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

struct Planted {
  uint16_t* host;        // where the word is written
  uint16_t program_word;  // what the program holds there
};

std::mutex mutex;  // planting happens on the debugger's thread, copies on the emulation thread
std::vector<Planted> planted;

}  // namespace

bool PlantWord(uint32_t address, uint16_t word) {
  uint16_t* p = DeviceTranslate(address);
  if (!p) return false;
  std::lock_guard<std::mutex> lock(mutex);
  bool known = false;
  for (const Planted& w : planted) known |= w.host == p;
  if (!known) planted.push_back({p, *p});
  *p = word;
  return true;
}

void RestorePlantedWord(uint32_t address, uint16_t word) {
  uint16_t* p = DeviceTranslate(address);
  if (!p) return;
  std::lock_guard<std::mutex> lock(mutex);
  *p = word;
  for (size_t i = 0; i < planted.size(); ++i) {
    if (planted[i].host == p) {
      planted.erase(planted.begin() + long(i));
      break;
    }
  }
}

void CopyProgramRam(uint16_t* target) {
  std::lock_guard<std::mutex> lock(mutex);
  std::memcpy(target, RamImage, RamBytes);
  const uintptr_t ram = reinterpret_cast<uintptr_t>(RamImage);
  for (const Planted& w : planted) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(w.host) - ram;  // wraps when below the RAM
    if (at < RamBytes) target[at / 2] = w.program_word;
  }
}

void PatchProgramWords(uint8_t* ram_bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  const uintptr_t ram = reinterpret_cast<uintptr_t>(RamImage);
  for (const Planted& w : planted) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(w.host) - ram;  // wraps when below the RAM
    if (at >= RamBytes) continue;
    ram_bytes[at & ~uintptr_t(1)] = uint8_t(w.program_word >> 8);
    ram_bytes[(at & ~uintptr_t(1)) + 1] = uint8_t(w.program_word);
  }
}
