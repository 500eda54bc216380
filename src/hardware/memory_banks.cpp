// The five kinds of bank and the device address map.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "hardware/memory.h"
#include "hardware/machine_state.h"
#include "hardware/planted_words.h"

MemoryBank BankTable[65536];
uint16_t* RamImage = nullptr;
uint32_t RamBytes = 0;
uint32_t RamMask = 0;
uint16_t* RomImage = nullptr;
DirectSpans Direct = {RamBase, 0, 0, RomBase, 0, 0, nullptr, nullptr, 0, 0};

namespace {

const uint8_t* host_window = nullptr;
size_t host_window_length = 0;

// ---- RAM and ROM: host words, one per device word. A long access to the last word of a
// block wraps its second word to the block's start, so it never leaves the block.

template <uint16_t** Block, uint32_t* Mask>
struct WordBlock {
  static uint32_t index(uint32_t address) { return (address & *Mask) >> 1; }
  static uint32_t next(uint32_t i) { return (i + 1) & (*Mask >> 1); }
  static uint32_t get_long(uint32_t a) {
    uint32_t i = index(a);
    return (uint32_t((*Block)[i]) << 16) | (*Block)[next(i)];
  }
  static uint32_t get_word(uint32_t a) { return (*Block)[index(a)]; }
  static uint32_t get_byte(uint32_t a) {
    uint16_t w = (*Block)[index(a)];
    return (a & 1) ? (w & 0xFF) : (w >> 8);
  }
  static void put_long(uint32_t a, uint32_t v) {
    uint32_t i = index(a);
    (*Block)[i] = uint16_t(v >> 16);
    (*Block)[next(i)] = uint16_t(v);
  }
  static void put_word(uint32_t a, uint32_t v) { (*Block)[index(a)] = uint16_t(v); }
  static void put_byte(uint32_t a, uint32_t v) {
    uint16_t& w = (*Block)[index(a)];
    w = (a & 1) ? uint16_t((w & 0xFF00) | (v & 0xFF)) : uint16_t((w & 0x00FF) | ((v & 0xFF) << 8));
  }
  static uint16_t* translate(uint32_t a) { return *Block + index(a); }
  static bool check_range(uint32_t a, uint32_t size) {
    return uint64_t(a & *Mask) + size < uint64_t(*Mask) + 1;
  }
};

uint32_t RomMask = RomBytes - 1;
using Ram = WordBlock<&RamImage, &RamMask>;
using Rom = WordBlock<&RomImage, &RomMask>;

void IgnoreWrite(uint32_t, uint32_t) {}
uint32_t ReadZero(uint32_t) { return 0; }
uint16_t* NoTranslation(uint32_t) { return nullptr; }
bool NoRange(uint32_t, uint32_t) { return false; }

// ---- The host window: a byte buffer in device byte order, bounded by its length.

uint32_t WindowByte(uint32_t a) {
  uint32_t offset = a - HostWindowBase;
  return (host_window && offset < host_window_length) ? host_window[offset] : 0;
}
uint32_t WindowGetByte(uint32_t a) { return WindowByte(a); }
uint32_t WindowGetWord(uint32_t a) { return (WindowByte(a) << 8) | WindowByte(a + 1); }
uint32_t WindowGetLong(uint32_t a) { return (WindowGetWord(a) << 16) | WindowGetWord(a + 2); }
void WindowPutByte(uint32_t a, uint32_t v) {
  uint32_t offset = a - HostWindowBase;
  if (host_window && offset < host_window_length)
    const_cast<uint8_t*>(host_window)[offset] = uint8_t(v);
}
void WindowPutWord(uint32_t a, uint32_t v) {
  WindowPutByte(a, v >> 8);
  WindowPutByte(a + 1, v);
}
void WindowPutLong(uint32_t a, uint32_t v) {
  WindowPutWord(a, v >> 16);
  WindowPutWord(a + 2, v);
}
bool WindowCheckRange(uint32_t, uint32_t) { return host_window != nullptr; }

}  // namespace

const MemoryBank DummyBank = {ReadZero, ReadZero, ReadZero, IgnoreWrite, IgnoreWrite,
                              IgnoreWrite, NoTranslation, NoRange};
const MemoryBank RamBank = {Ram::get_long, Ram::get_word, Ram::get_byte, Ram::put_long,
                            Ram::put_word, Ram::put_byte, Ram::translate, Ram::check_range};
const MemoryBank RomBank = {Rom::get_long, Rom::get_word, Rom::get_byte, IgnoreWrite,
                            IgnoreWrite, IgnoreWrite, Rom::translate, Rom::check_range};
const MemoryBank HostWindowBank = {WindowGetLong, WindowGetWord, WindowGetByte, WindowPutLong,
                                   WindowPutWord, WindowPutByte, NoTranslation, WindowCheckRange};

namespace {
std::vector<AddressRange> kept_off;  // sorted by start
bool ram_mapped = false;             // BuildBankTable has mapped the RAM block now installed

// The largest stretch of the block of `bytes` at `base` that no kept-off range touches, as
// offsets from an even start to an even end.
struct Stretch {
  uint32_t from = 0, to = 0;
};
Stretch FreeStretch(uint32_t base, uint32_t bytes) {
  Stretch best;
  uint32_t from = 0;  // the first byte after the ranges seen so far
  for (const AddressRange& r : kept_off) {
    if (r.end <= base || r.start >= uint64_t(base) + bytes) continue;
    const uint32_t start = std::max(r.start, base) - base;
    if (start > from && start - from > best.to - best.from) best = {from, start};
    from = uint32_t(std::max<uint64_t>(from, std::min<uint64_t>(r.end - base, bytes)));
  }
  if (bytes > from && bytes - from > best.to - best.from) best = {from, bytes};
  best.from = (best.from + 1) & ~1u;  // bytes is even
  best.to = std::max(best.from, best.to & ~1u);
  return best;
}

// The spans over a block at `base` (none when it is not mapped): the fetch span is all of
// it, the data spans its free stretch. Word and byte accesses inside, long ones that end
// inside.
void OpenSpans(uint32_t* start, uint32_t* span_bytes, uint32_t* long_bytes, uint16_t** words,
               uint32_t* fetch_bytes, uint32_t base, uint16_t* block, bool mapped, uint32_t bytes) {
  const Stretch free = mapped ? FreeStretch(base, bytes) : Stretch{};
  const uint32_t span = free.to - free.from;
  *start = base + free.from;
  *span_bytes = span;
  *long_bytes = span >= 4 ? span - 2 : 0;
  *words = block ? block + free.from / 2 : nullptr;
  *fetch_bytes = mapped ? bytes : 0;
}

void OpenRomSpan() {
  OpenSpans(&Direct.rom_start, &Direct.rom_bytes, &Direct.rom_long_bytes, &Direct.rom_words,
            &Direct.rom_block_bytes, RomBase, RomImage, RomImage != nullptr, RomBytes);
}
void OpenRamSpan() {
  OpenSpans(&Direct.ram_start, &Direct.ram_bytes, &Direct.ram_long_bytes, &Direct.ram_words,
            &Direct.ram_block_bytes, RamBase, RamImage, RamImage && RamBytes >= 4, RamBytes);
}
}  // namespace

void KeepDirectSpansOff(std::vector<AddressRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
  kept_off = std::move(ranges);
  if (ram_mapped) OpenRamSpan();  // a new RAM block stays closed until it is mapped
  OpenRomSpan();
}

void BuildBankTable() {
  for (MemoryBank& bank : BankTable) bank = DummyBank;
  BankTable[0x0000] = RamBank;
  for (uint32_t i = 0; i < RamBytes / 0x10000; ++i) BankTable[0x1000 + i] = RamBank;
  for (uint32_t i = 0; i < RomBytes / 0x10000; ++i) BankTable[0x10C0 + i] = RomBank;
  for (uint32_t i = 0x0001; i <= 0x0010; ++i) BankTable[i] = HostWindowBank;
  BankTable[0xFFFF] = RegisterBank;
  ram_mapped = true;
  OpenRamSpan();
  OpenRomSpan();
}

void SetHostWindow(const uint8_t* buffer, size_t length) {
  host_window = buffer;
  host_window_length = buffer ? length : 0;
}

namespace {
std::unique_ptr<uint16_t[]> ram_storage;
std::unique_ptr<uint16_t[]> rom_storage;
uint32_t rom_hash = 0;
}  // namespace

uint32_t RomImageHash() { return rom_hash; }

void InstallRam(std::unique_ptr<uint16_t[]> ram, uint32_t ram_bytes) {
  ram_storage = std::move(ram);
  RamImage = ram_storage.get();
  RamBytes = ram_bytes;
  RamMask = ram_bytes - 1;
  Direct.ram_bytes = Direct.ram_long_bytes = Direct.ram_block_bytes = 0;  // until it is mapped
  ram_mapped = false;
}

void InstallRom(std::unique_ptr<uint16_t[]> rom) {
  rom_storage = std::move(rom);
  RomImage = rom_storage.get();
  // The hash of the ROM as installed, in device byte order; words planted in it later (the
  // debugger's breakpoints) do not change it.
  std::vector<uint8_t> bytes(RomImage ? RomBytes : 0);
  for (uint32_t k = 0; k < bytes.size() / 2; ++k) {
    bytes[2 * k] = uint8_t(RomImage[k] >> 8);
    bytes[2 * k + 1] = uint8_t(RomImage[k]);
  }
  rom_hash = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
  OpenRomSpan();  // the ROM banks are always mapped
}

void MemoryInitBlank(uint32_t ram_bytes) {
  InstallRam(std::make_unique<uint16_t[]>(ram_bytes / 2), ram_bytes);
  InstallRom(std::make_unique<uint16_t[]>(RomBytes / 2));
  BuildBankTable();
}

namespace {

// `words` 16-bit words from host order into device order (big-endian), or back: the same
// swap. The pointers are the callers' locals, so that the stores cannot be taken for changes
// of RamImage or RamBytes, and the loop is vectorised (a history checkpoint of a large RAM
// spends most of its time here).
void SwapWords(const void* from, void* to, uint32_t words) {
  const auto* in = static_cast<const uint8_t*>(from);
  auto* out = static_cast<uint8_t*>(to);
  for (uint32_t k = 0; k < words; ++k) {
    uint16_t word;
    std::memcpy(&word, in + 2 * k, 2);
    if constexpr (std::endian::native == std::endian::little) word = uint16_t(word << 8 | word >> 8);
    std::memcpy(out + 2 * k, &word, 2);
  }
}

}  // namespace

void SaveRamState(StateWriter& out) {
  out(RamBytes);
  uint8_t* bytes = out.Space(RamBytes);
  SwapWords(RamImage, bytes, RamBytes / 2);
  PatchProgramWords(bytes);  // a debugger's breakpoint words are not the program's
}

bool LoadRamState(StateReader& in, bool apply) {
  uint32_t size = 0;
  in(size);
  const uint8_t* bytes = size == RamBytes ? in.Bytes(size) : nullptr;
  if (!bytes || !in.Finished()) return false;
  if (apply) SwapWords(bytes, RamImage, RamBytes / 2);
  return true;
}
