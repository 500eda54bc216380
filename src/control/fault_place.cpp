#include "control/fault_place.h"

#include <cstdio>

#include "debugger/symbols.h"
#include "hardware/hardware.h"

std::string NearestFaultPlace(uint32_t pc) {
  if (pc >= RomSymbolsFirst && pc <= RomSymbolsLast) {
    static const bool loaded = [] {
      LoadRomSymbolMapIfPresent();
      return true;
    }();
    (void)loaded;
    const std::vector<SymbolEntry>& table = RomSymbolTable();
    const SymbolEntry* found = nullptr;
    for (const SymbolEntry& e : table) {
      if (e.address > pc) break;
      found = &e;
    }
    // The table's first row only marks where the ROM begins.
    if (found && found != &table.front() && !found->name.empty()) return found->name;
  }
  const uint16_t trap = LastSystemTrap();
  if (trap == 0) return "";
  if (const char* name = TrapName(trap)) return name;
  char text[16];
  std::snprintf(text, sizeof text, "trap %04x", trap);
  return text;
}
