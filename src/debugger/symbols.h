// Symbol tables: the Palm OS ROM routines, the system trap names and the routines of
// launched applications; lookups by name and by address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/debugger.h"

constexpr uint32_t RomSymbolsFirst = 0x10C00000;  // "ROMBaseAddress"
constexpr uint32_t RomSymbolsLast = 0x10C7FFFF;   // "ROMEndAddress"

// Names of the system traps 0xA000 + k; slots without a name hold null.
constexpr int TrapNameSlots = 1024;
extern const char* const TrapNameTable[TrapNameSlots];
// The name of trap word w, or null when w is outside 0xA000..0xA3FF or its slot is empty.
const char* TrapName(uint32_t word);

// The ROM routines, by strictly ascending address, from "ROMBaseAddress" to "ROMEndAddress".
// Built in are the rows every ROM build of the supported version shares; the full map of
// the build comes from a symbol file (LoadRomSymbolMap).
const std::vector<SymbolEntry>& RomSymbolTable();
// Replaces the ROM rows with those of a text file: one "address name" pair per line (the
// address in hexadecimal, "0x" or "$" allowed; a missing name is an empty name; lines
// starting with "#" or ";" are comments). The rows are sorted; of two rows at one address
// the first is kept. False, with a reason, when the file cannot be read or holds no row.
bool LoadRomSymbolMap(const std::string& path, std::string* error);
// Looks for "pilot.sym" in the current directory, then beside the executable, then for the
// ROM image's own map (its name with the suffix .sym), and loads the first one found. Returns the path loaded, or an empty text. A file that cannot be used is
// reported on standard error and the built-in rows stay.
std::string LoadRomSymbolMapIfPresent();
// Back to the built-in rows.
void ResetRomSymbolTable();

// The address of a name (modules newest first, then the ROM; letter case ignored), 0 if none.
uint32_t FindSymbolValue(const Debugger& dbg, const char* name);

struct SymbolAround {
  std::string name;       // the enclosing symbol
  uint32_t offset = 0;    // address - its address
  std::string next_name;  // the following entry
  uint32_t distance = 0;  // its address - address
};
bool FindSymbolAround(const Debugger& dbg, uint32_t address, SymbolAround* around);

// The name of a symbol starting exactly at the address, else "$" and the address in
// lower-case hexadecimal.
std::string SymbolNameAt(const Debugger& dbg, uint32_t address);

// The routine names development tools embed in code after a routine's RTS, found between
// LINK A6 instructions, bracketed by "Code1ResourceStart" and "Code1ResourceEnd".
std::vector<SymbolEntry> ScanCodeSymbols(uint32_t start, uint32_t size);

// Module list operations (the launch tracing creates and removes modules).
SymbolModule* AddSymbolModule(Debugger& dbg, uint32_t database_id, uint32_t code_start,
                              uint32_t code_size);
void RemoveSymbolModule(Debugger& dbg, const SymbolModule* module);
