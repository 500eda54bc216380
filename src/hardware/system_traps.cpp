// Palm OS system calls answered on the host: the next event when a typed key waits, and
// a simple tone.
#include "cpu/cpu.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/script_hooks.h"
#include "hardware/memory.h"
#include "hardware/tone.h"

namespace {

constexpr uint16_t TrapEvtGetEvent = 0xA11D;
constexpr uint16_t TrapSndDoCmd = 0xA233;
constexpr uint16_t KeyDownEvent = 4;
constexpr uint8_t SoundPlayTone = 1;

uint32_t DeviceLong(uint32_t address) { return BankFor(address).get_long(address); }

// Host words of a device record of `bytes` bytes, or null unless the whole record lies in
// RAM (writable) or, when `read_only`, also in ROM.
uint16_t* RecordWords(uint32_t address, uint32_t bytes, bool read_only) {
  uint16_t* p = BankFor(address).translate(address);
  if (!p) return nullptr;
  size_t words = (bytes + 1) / 2;
  auto inside = [&](uint16_t* block, size_t count) {
    return block && p >= block && size_t(p - block) + words <= count;
  };
  if (inside(RamImage, RamBytes / 2)) return p;
  if (read_only && inside(RomImage, RomBytes / 2)) return p;
  return nullptr;
}

bool KeyEvent() {
  if (KeyQueue.Count() == 0) return false;
  // The first stack argument: the event record. No exception frame has been pushed.
  uint16_t* event = RecordWords(DeviceLong(Regs.a[7]), 14, false);
  if (!event) return false;
  event[0] = KeyDownEvent;
  event[4] = KeyQueue.Get();  // cannot block: this thread is the only consumer
  event[5] = 0;               // key code
  event[6] = 0;               // modifiers
  return true;
}

bool SoundCommand() {
  // The second stack argument: the sound command record.
  const uint16_t* command = RecordWords(DeviceLong(Regs.a[7] + 4), 8, true);
  if (!command || (command[0] >> 8) != SoundPlayTone) return false;
  PlayTone(command[2], command[3]);
  return true;
}

// The trap word of the latest system call, for the place of a fault.
uint16_t last_trap_word = 0;

}  // namespace

uint16_t LastSystemTrap() { return last_trap_word; }

void (*SystemTrapWatcher)(uint16_t trap_word) = nullptr;
bool (*SystemTrapCatch)(uint16_t trap_word) = nullptr;

bool SystemTrapIntercept(uint16_t trap_word) {
  last_trap_word = trap_word;
  if (SystemTrapWatcher) [[unlikely]] SystemTrapWatcher(trap_word);
  if (SystemTrapCatch && SystemTrapCatch(trap_word)) [[unlikely]] return true;
  switch (trap_word) {
    case TrapEvtGetEvent: return KeyEvent();
    case TrapSndDoCmd: return SoundCommand();
    default: return false;
  }
}
