// Device address map: 65,536 banks of 64 KB, each a record of eight access operations.
// Device memory is big-endian; RAM and ROM are held as host 16-bit words (device bytes
// 2k and 2k+1 are the high and low byte of word k).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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

// Fills the BankTable for the current RamBytes (the device address map).
void BuildBankTable();

// Take ownership of a RAM block (ram_bytes, a power of two) or a ROM block (RomBytes),
// releasing the previous one, and set RamImage, RamBytes, RamMask or RomImage.
void InstallRam(std::unique_ptr<uint16_t[]> ram, uint32_t ram_bytes);
void InstallRom(std::unique_ptr<uint16_t[]> rom);

// Allocates zeroed RAM of the given size (a power of two) and an empty ROM block without
// touching any file, then builds the address map. For tests and tools.
void MemoryInitBlank(uint32_t ram_bytes);

// Start-up error numbers and their texts (index 0 is empty).
enum MemoryError { MemoryOk = 0, RomNotFound = 1, RomLoadError = 2, RamLoadError = 3 };
extern const char* const MemoryErrorText[4];

// Reads or creates "pilot%d.ram", builds the address map and loads the ROM image.
int MemoryInit(uint32_t ram_kb);
int LoadRomImage();
// Writes RAM back to the image file; false (with a message on standard error) on failure.
bool SaveRamImage();

// The ROM file read by LoadRomImage (default "pilot.rom").
void SetRomFileName(const char* path);
// The RAM image file name built by MemoryInit.
const char* RamFileName();

// The host buffer shown to device code at 0x00010000 (null removes it). Reads beyond
// `length` give 0 and writes there are ignored.
void SetHostWindow(const uint8_t* buffer, size_t length);
