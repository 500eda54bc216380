/*
 * Names the place of a fault for reports, and finds a repeatable PC for a hang by single-stepping
 * the stopped device and counting where it lands.
 */
#include "control/fault_place.h"

#include <cstdio>
#include <map>

#include "control/emulator.h"
#include "cpu/cpu.h"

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
    // Relies on rows in ascending address order: with rows at 0x100 and 0x200, PC 0x1FF keeps the
    // first.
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

uint32_t BusiestPc(int steps) {
  std::map<uint32_t, int> seen;
  RegisterSnapshot r;
  GetCpuRegisters(&r);
  uint32_t busiest = r.pc;
  int most = 0;
  for (int i = 0; i < steps; ++i) {
    EmulatorStep();
    // A step that does not end within a second ends the sampling; the stop keeps the promise to
    // leave the device stopped.
    if (!EmulatorWaitStoppedFor(1000)) {
      EmulatorStop();
      break;
    }
    GetCpuRegisters(&r);
    const int count = ++seen[r.pc];
    if (count > most || (count == most && r.pc < busiest)) busiest = r.pc, most = count;
  }
  return busiest;
}
