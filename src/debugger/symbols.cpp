/*
 * Turns addresses into names and names into addresses from two sources: one table of ROM rows
 * shared by the whole program, and the modules in the Debugger, whose entries come from scanning
 * code memory. Lookups try the modules first, then the ROM rows. The address lookups bisect and so
 * need ascending entries; loading a map sorts its rows, and the scan produces its entries in
 * ascending order. Loading or resetting the ROM table changes what later ROM lookups see.
 */
#include "debugger/symbols.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/data_files.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

// The rows shared by every map of the supported ROM build; a symbol file supplies the rest.
const std::vector<SymbolEntry>& BuiltInRomRows() {
  static const std::vector<SymbolEntry> rows = {
      {0x10C00000, "ROMBaseAddress"}, {0x10C0031E, "InitStage1"},
      {0x10C07DB8, "MemInit"},        {0x10C0B378, "SysReset"},
      {0x10C0C2BE, "SysAppLaunch"},   {0x10C0C676, "SysAppStartup"},
      {0x10C2D9BE, "EvtGetEvent"},    {0x10C7C21C, "ToDoChangeRecord"},
      {0x10C7FFFF, "ROMEndAddress"},
  };
  return rows;
}

// A separate copy, so that loading a map replaces these rows while the built-in ones stay intact
// for ResetRomSymbolTable. RomSymbolTable hands out this same vector: the reference survives a
// load or reset, pointers to its rows do not.
std::vector<SymbolEntry>& RomRows() {
  static std::vector<SymbolEntry> rows = BuiltInRomRows();
  return rows;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Index i with entries[i].address <= address < entries[i + 1].address; the caller makes
// sure the first and last entries bracket the address.
size_t EnclosingIndex(const std::vector<SymbolEntry>& entries, uint32_t address) {
  size_t lo = 0, hi = entries.size() - 1;
  while (lo < hi) {
    // mid < hi, so entries[mid + 1] exists. For 0x10C0B380 in the built-in rows, mid 4 is too high
    // (hi = 4), mid 2 too low (lo = 3), and mid 3 encloses it: SysReset + 8. Of several entries at
    // one address the last is found, because the range of an earlier one is empty.
    size_t mid = (lo + hi) / 2;
    if (entries[mid].address <= address && address < entries[mid + 1].address) return mid;
    if (address < entries[mid].address) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

const std::string* ExactName(const std::vector<SymbolEntry>& entries, uint32_t address) {
  auto it = std::lower_bound(entries.begin(), entries.end(), address,
                             [](const SymbolEntry& e, uint32_t a) { return e.address < a; });
  if (it != entries.end() && it->address == address) return &it->name;
  return nullptr;
}

bool ModuleContains(const SymbolModule& m, uint32_t address) {
  // The 64-bit sum keeps a range that ends at the top of the address space from wrapping:
  // 0xFFFFFF00 + 0x100 would be 0 in 32 bits, and the module would contain nothing.
  return uint64_t(address) >= m.code_start && uint64_t(address) < uint64_t(m.code_start) + m.code_size;
}

const SymbolModule* ModuleAt(const Debugger& dbg, uint32_t address) {
  for (const auto& m : dbg.modules)
    if (m->entries.size() >= 2 && ModuleContains(*m, address)) return m.get();
  return nullptr;
}

}  // namespace

const char* TrapName(uint32_t word) {
  if (word < 0xA000 || word >= 0xA000u + TrapNameSlots) return nullptr;
  const char* name = TrapNameTable[word - 0xA000];
  return name && *name ? name : nullptr;
}

const std::vector<SymbolEntry>& RomSymbolTable() { return RomRows(); }

void ResetRomSymbolTable() { RomRows() = BuiltInRomRows(); }

bool LoadRomSymbolMap(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "can't open " + path;
    return false;
  }
  std::vector<SymbolEntry> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string address_text, name;
    if (!(fields >> address_text) || address_text[0] == '#' || address_text[0] == ';') continue;
    fields >> name;
    const char* digits = address_text.c_str();
    if (digits[0] == '$') ++digits;
    else if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits, &end, 16);
    // Rejects a bare "$" or "0x", trailing characters as in "12G4", and values above 32 bits;
    // strtoull returns its maximum on overflow, which fails the range test too. One bad line
    // refuses the whole file, and as the rows are still local, the table in use stays unchanged.
    if (*digits == '\0' || *end != '\0' || value > 0xFFFFFFFFull) {
      *error = path + ":" + std::to_string(number) + ": bad address \"" + address_text + "\"";
      return false;
    }
    rows.push_back({uint32_t(value), name});
  }
  if (rows.size() < 2) {
    *error = path + ": fewer than two symbols";
    return false;
  }
  // A stable sort keeps file order among equal addresses, so that unique retains the row that came
  // first in the file.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const SymbolEntry& a, const SymbolEntry& b) { return a.address < b.address; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const SymbolEntry& a, const SymbolEntry& b) { return a.address == b.address; }),
             rows.end());
  RomRows() = std::move(rows);
  return true;
}

std::string LoadRomSymbolMapIfPresent() {
  std::vector<std::string> candidates = {"pilot.sym"};
  std::string dir = ProgramDirectory();
  if (!dir.empty()) candidates.push_back(dir + "/pilot.sym");
  // The map that comes with a ROM image: beside it, with the suffix .sym (demo.sym for the
  // demo firmware).
  candidates.push_back(std::filesystem::path(RomFileName()).replace_extension(".sym").string());
  for (const std::string& path : candidates) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) continue;
    std::string error;
    // The first candidate that exists ends the search, even when it fails to load; later ones are
    // not tried.
    if (LoadRomSymbolMap(path, &error)) return path;
    std::fprintf(stderr, "tandemo: ROM symbols not loaded: %s\n", error.c_str());
    return "";
  }
  return "";
}

uint32_t FindSymbolValue(const Debugger& dbg, const char* name) {
  for (const auto& m : dbg.modules)
    for (const SymbolEntry& e : m->entries)
      if (SameName(e.name, name)) return e.address;
  for (const SymbolEntry& e : RomRows())
    if (SameName(e.name, name)) return e.address;
  return 0;
}

bool FindSymbolAround(const Debugger& dbg, uint32_t address, SymbolAround* around) {
  const std::vector<SymbolEntry>* entries = nullptr;
  if (const SymbolModule* m = ModuleAt(dbg, address)) {
    entries = &m->entries;
    // The bracketing entries cover [start, start + size); an address past the last named
    // entry still lies below "Code1ResourceEnd".
    if (address < entries->front().address || address >= entries->back().address) entries = nullptr;
  }
  if (!entries) {
    const auto& rom = RomRows();
    // The last row only closes the range: it has no next entry to report, so its own address is
    // not found. The size test covers a map whose rows all shared one address.
    if (rom.size() >= 2 && address >= rom.front().address && address < rom.back().address)
      entries = &rom;
  }
  if (!entries) return false;
  size_t i = EnclosingIndex(*entries, address);
  around->name = (*entries)[i].name;
  around->offset = address - (*entries)[i].address;
  around->next_name = (*entries)[i + 1].name;
  around->distance = (*entries)[i + 1].address - address;
  return true;
}

std::string SymbolNameAt(const Debugger& dbg, uint32_t address) {
  const std::string* name = nullptr;
  // An address inside a module is looked up only there; without an exact entry it becomes
  // hexadecimal, with no ROM lookup.
  if (const SymbolModule* m = ModuleAt(dbg, address)) name = ExactName(m->entries, address);
  else if (address >= 0x10C00000 && address <= 0x10CFFFFF) name = ExactName(RomRows(), address);
  if (name) return *name;
  char text[16];
  std::snprintf(text, sizeof text, "$%x", address);
  return text;
}

// Each LINK starts a forward search for its name, given up at the next LINK or at the second RTS
// that no valid name follows.
std::vector<SymbolEntry> ScanCodeSymbols(uint32_t start, uint32_t size) {
  constexpr size_t MaxNameLength = 127;
  std::vector<SymbolEntry> entries = {{start, "Code1ResourceStart"}};
  const uint64_t end = uint64_t(start) + size;
  for (uint64_t link = start; link < end; link += 2) {
    if (DeviceGetWord(uint32_t(link)) != 0x4E56) continue;
    bool passed_one_rts = false;
    for (uint64_t i = link + 2; i < end; i += 2) {
      uint32_t word = DeviceGetWord(uint32_t(i));
      if (word == 0x4E56) break;
      if (word != 0x4E75) continue;
      // A length byte, its top bit masked off, then text up to a zero byte: 83 46 6F 6F 00 gives
      // length 3 and "Foo", a match. Text without a zero byte stops at 128 characters, more than
      // the mask can yield, so it never matches.
      uint32_t length = DeviceGetByte(uint32_t(i + 2)) & 0x7F;
      std::string text;
      for (uint32_t k = 0; k <= MaxNameLength; ++k) {
        uint32_t c = DeviceGetByte(uint32_t(i + 3 + k));
        if (c == 0) break;
        text.push_back(char(c));
      }
      if (text.size() == length) {
        entries.push_back({uint32_t(link), text});
        break;
      }
      if (passed_one_rts) break;
      passed_one_rts = true;
    }
  }
  entries.push_back({uint32_t(end), "Code1ResourceEnd"});
  return entries;
}

SymbolModule* AddSymbolModule(Debugger& dbg, uint32_t database_id, uint32_t code_start,
                              uint32_t code_size) {
  auto module = std::make_unique<SymbolModule>();
  module->database_id = database_id;
  module->code_start = code_start;
  module->code_size = code_size;
  module->entries = ScanCodeSymbols(code_start, code_size);
  SymbolModule* raw = module.get();
  // Inserted in front, so lookups meet the newest module first. The list owns the module; the
  // returned pointer is good until RemoveSymbolModule.
  dbg.modules.insert(dbg.modules.begin(), std::move(module));
  return raw;
}

void RemoveSymbolModule(Debugger& dbg, const SymbolModule* module) {
  // Cleared before the erase destroys the module, so that active_module is not left dangling.
  if (dbg.active_module == module) dbg.active_module = nullptr;
  for (auto it = dbg.modules.begin(); it != dbg.modules.end(); ++it)
    if (it->get() == module) {
      dbg.modules.erase(it);
      return;
    }
}
