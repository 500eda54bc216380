// Data watchpoints (memory_watch.h).
#include "hardware/memory_watch.h"

#include <algorithm>

#include "hardware/hardware.h"
#include "hardware/memory.h"

bool AnyMemoryWatch = false;
bool WatchHitPending = false;

namespace {

std::vector<MemoryWatch> watches;
WatchHitHandler handlers[WatchOwners] = {nullptr, nullptr};
WatchHit pending;

bool Same(const MemoryWatch& a, const MemoryWatch& b) {
  return a.address == b.address && a.length == b.length && a.access == b.access &&
         a.owner == b.owner;
}

// The direct spans stop at the first watched bank of each block, so that every access that
// may fall in a watch takes the far path.
void LimitSpans() {
  uint32_t ram_limit = NoDirectLimit, rom_limit = NoDirectLimit;
  for (const MemoryWatch& w : watches) {
    const uint64_t end = uint64_t(w.address) + w.length;
    if (end > RamBase && w.address < RamBase + RamBytes)
      ram_limit = std::min(ram_limit, (std::max(w.address, RamBase) - RamBase) & ~0xFFFFu);
    if (end > RomBase && w.address < RomBase + RomBytes)
      rom_limit = std::min(rom_limit, (std::max(w.address, RomBase) - RomBase) & ~0xFFFFu);
  }
  LimitDirectSpans(ram_limit, rom_limit);
  AnyMemoryWatch = !watches.empty();
}

}  // namespace

void SetWatchHitHandler(WatchOwner owner, WatchHitHandler handler) { handlers[owner] = handler; }
WatchHitHandler WatchHitHandlerOf(WatchOwner owner) { return handlers[owner]; }

bool AddMemoryWatch(const MemoryWatch& watch) {
  if (watch.length == 0 || watch.length > MaxWatchLength ||
      uint64_t(watch.address) + watch.length > 0x100000000ull || watch.owner >= WatchOwners)
    return false;
  if (std::none_of(watches.begin(), watches.end(),
                   [&](const MemoryWatch& w) { return Same(w, watch); }))
    watches.push_back(watch);
  LimitSpans();
  return true;
}

bool RemoveMemoryWatch(const MemoryWatch& watch) {
  if (watch.length == 0 || watch.length > MaxWatchLength ||
      uint64_t(watch.address) + watch.length > 0x100000000ull)
    return false;
  std::erase_if(watches, [&](const MemoryWatch& w) { return Same(w, watch); });
  LimitSpans();
  return true;
}

void ClearMemoryWatches(WatchOwner owner) {
  std::erase_if(watches, [owner](const MemoryWatch& w) { return w.owner == owner; });
  LimitSpans();
}

std::vector<MemoryWatch> MemoryWatches() { return watches; }

void NoteWatchedAccess(uint32_t address, uint32_t size, bool write) {
  if (WatchHitPending) return;  // the instruction's first hit is the one reported
  const uint64_t end = uint64_t(address) + size;
  for (const MemoryWatch& w : watches) {
    if (!(w.access & (write ? WatchWrites : WatchReads))) continue;
    if (end <= w.address || address >= uint64_t(w.address) + w.length) continue;
    pending.watch = w;
    pending.address = std::max(address, w.address);
    pending.write = write;
    WatchHitPending = true;
    HardwareTickAfterThisStep();
    return;
  }
}

void ServeWatchHit() {
  WatchHitPending = false;
  if (WatchHitHandler handler = handlers[pending.watch.owner]) handler(pending);
}
