// Device address map: 65,536 banks of 64 KB, each a record of eight access operations.
// Device memory is big-endian; RAM and ROM are held as host 16-bit words (device bytes
// 2k and 2k+1 are the high and low byte of word k).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MemoryBank {
  uint32_t (*get_long)(uint32_t address);
  uint32_t (*get_word)(uint32_t address);
  uint32_t (*get_byte)(uint32_t address);
  void (*put_long)(uint32_t address, uint32_t value);
  void (*put_word)(uint32_t address, uint32_t value);
  void (*put_byte)(uint32_t address, uint32_t value);
  uint16_t* (*translate)(uint32_t address);
  bool (*check_range)(uint32_t address, uint32_t size);
};

constexpr uint32_t RamBase = 0x10000000;
constexpr uint32_t RomBase = 0x10C00000;
constexpr uint32_t RomBytes = 0x80000;
constexpr uint32_t HostWindowBase = 0x00010000;
constexpr uint32_t HostWindowBytes = 0x100000;

extern MemoryBank BankTable[65536];
extern uint16_t* RamImage;
extern uint32_t RamBytes;
extern uint32_t RamMask;
extern uint16_t* RomImage;

extern const MemoryBank DummyBank;
extern const MemoryBank RamBank;
extern const MemoryBank RomBank;
extern const MemoryBank HostWindowBank;
extern const MemoryBank RegisterBank;  // dispatchers of the system register block

inline const MemoryBank& BankFor(uint32_t address) { return BankTable[address >> 16]; }

// The CPU's direct path to RAM and ROM. A data access inside a block's span (from
// ram_start, or rom_start, for ram_bytes, or rom_bytes) is made on the block's words at once,
// exactly as the block's bank would make it; every other access goes through the BankTable.
// A span is the whole block unless data watchpoints (memory_watch.h) leave it the largest
// stretch of the block they do not watch. The long spans stop one word short of a span's end,
// so a long access that wraps inside the block is left to the bank. BuildBankTable opens the
// spans over the blocks it maps; InstallRam closes the RAM span until the map is built again;
// InstallRom sets the ROM span at once (the ROM banks never move).
//
// Instruction fetches are never watched: code is fetched directly from the whole block.
struct DirectSpans {
  uint32_t ram_start;        // device address of the span's first byte (even)
  uint32_t ram_bytes;
  uint32_t ram_long_bytes;
  uint32_t rom_start;
  uint32_t rom_bytes;
  uint32_t rom_long_bytes;
  uint16_t* ram_words;       // the host word of ram_start
  uint16_t* rom_words;
  uint32_t ram_block_bytes;  // the whole block from RamBase (RomBase) when it is mapped
  uint32_t rom_block_bytes;
};
extern DirectSpans Direct;

// Device addresses the data spans keep off (watched bytes, memory_watch.h): each span is
// then the largest stretch of its block that none of them touches. Kept across
// BuildBankTable; set while the emulation thread waits.
struct AddressRange {
  uint32_t start;
  uint64_t end;  // past the last byte
};
void KeepDirectSpansOff(std::vector<AddressRange> ranges);

// Fills the BankTable for the current RamBytes (the device address map).
void BuildBankTable();

// Take ownership of a RAM block (ram_bytes, a power of two) or a ROM block (RomBytes),
// releasing the previous one, and set RamImage, RamBytes, RamMask or RomImage.
void InstallRam(std::unique_ptr<uint16_t[]> ram, uint32_t ram_bytes);
void InstallRom(std::unique_ptr<uint16_t[]> rom);
// The CRC-32 of the ROM's bytes as InstallRom received them: the ROM a snapshot belongs to.
uint32_t RomImageHash();

// Allocates zeroed RAM of the given size (a power of two) and an empty ROM block without
// touching any file, then builds the address map. For tests and tools.
void MemoryInitBlank(uint32_t ram_bytes);

// Start-up error numbers and their texts (index 0 is empty).
enum MemoryError { MemoryOk = 0, RomNotFound = 1, RomLoadError = 2, RamLoadError = 3 };
extern const char* const MemoryErrorText[4];

// Why a RAM size (in KB) cannot be the device's: not a power of two, or more than the
// address map holds. Empty for a usable size.
std::string RamSizeProblem(uint32_t ram_kb);

// Reads or creates "pilot%d.ram", builds the address map and loads the ROM image. The RAM
// image's lock (one process per image) is taken before the image is touched.
int MemoryInit(uint32_t ram_kb);
int LoadRomImage();
// Why the last MemoryInit failed, naming the file (empty when it did not say).
const char* MemoryErrorReason();
// The start-up message of an error number: its text, then a line with the reason.
std::string StartupErrorMessage(int error);

// Writes RAM back to the image file, crash-safely; false (with a message on standard error)
// on failure, the image on disk then as it was.
bool SaveRamImage();
// Writes a copy of RAM (RamBytes bytes of host words) to `path` the same way: the periodic
// saves write their copy to the image, and a user whose image cannot be written names
// another file. Writers take turns.
bool SaveRamImageFrom(const uint16_t* words, const std::string& path);
// Why the last save failed ("could not save the RAM image PATH: ..."), empty after a success.
std::string RamImageSaveError();

// The ROM file read by LoadRomImage (default "pilot.rom").
void SetRomFileName(const char* path);
const char* RomFileName();
// The RAM image file name built by MemoryInit.
const char* RamFileName();

// The host buffer shown to device code at 0x00010000 (null removes it). Reads beyond
// `length` give 0 and writes there are ignored.
void SetHostWindow(const uint8_t* buffer, size_t length);
