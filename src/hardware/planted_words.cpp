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

namespace {

// Calls `put(k, word)` with the program's own word for every planted word that lies in RAM,
// k its word index in the RAM block. With the lock held.
template <class Put>
void ForEachPlantedRamWord(Put put) {
  const uintptr_t ram = reinterpret_cast<uintptr_t>(RamImage);
  for (const Planted& w : planted) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(w.host) - ram;  // wraps when below the RAM
    if (at < RamBytes) put(uint32_t(at / 2), w.program_word);
  }
}

}  // namespace

void CopyProgramRam(uint16_t* target) {
  std::lock_guard<std::mutex> lock(mutex);
  std::memcpy(target, RamImage, RamBytes);
  ForEachPlantedRamWord([target](uint32_t k, uint16_t word) { target[k] = word; });
}

void PatchProgramWords(uint8_t* ram_bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  ForEachPlantedRamWord([ram_bytes](uint32_t k, uint16_t word) {
    ram_bytes[2 * k] = uint8_t(word >> 8);
    ram_bytes[2 * k + 1] = uint8_t(word);
  });
}

void HoldPlantedWords() { mutex.lock(); }
void ReleasePlantedWords() { mutex.unlock(); }
