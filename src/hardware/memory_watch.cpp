// Data watchpoints (memory_watch.h).
#include "hardware/memory_watch.h"

#include <algorithm>

#include "hardware/hardware.h"
#include "hardware/memory.h"

// Keeps one list of watches for both owners, from which LimitSpans derives the CPU's direct spans
// and the bounds MayTouchWatch tests. Each change of the list must therefore end in LimitSpans.
// NoteWatchedAccess records a hit in pending and asks for a hardware tick; ServeWatchHit then
// passes it to the owner's handler.
bool AnyMemoryWatch = false;
uint32_t WatchedLow = 0xFFFFFFFF;
uint64_t WatchedEnd = 0;
bool WatchHitPending = false;

namespace {

std::vector<MemoryWatch> watches;
WatchHitHandler handlers[WatchOwners] = {nullptr, nullptr};
WatchHit pending;

// The owner counts too: both owners may watch the same range, and removing one watch leaves the
// other.
bool Same(const MemoryWatch& a, const MemoryWatch& b) {
  return a.address == b.address && a.length == b.length && a.access == b.access &&
         a.owner == b.owner;
}

// The CPU's data spans keep off every watched byte, so that every access that may fall in
// a watch takes the far path.
void LimitSpans() {
  std::vector<AddressRange> ranges;
  WatchedLow = 0xFFFFFFFF;
  WatchedEnd = 0;
  for (const MemoryWatch& w : watches) {
    ranges.push_back({w.address, uint64_t(w.address) + w.length});
    WatchedLow = std::min(WatchedLow, w.address);
    WatchedEnd = std::max(WatchedEnd, ranges.back().end);
  }
  KeepDirectSpansOff(std::move(ranges));
  AnyMemoryWatch = !watches.empty();
}

}  // namespace

void SetWatchHitHandler(WatchOwner owner, WatchHitHandler handler) { handlers[owner] = handler; }
WatchHitHandler WatchHitHandlerOf(WatchOwner owner) { return handlers[owner]; }

bool AddMemoryWatch(const MemoryWatch& watch) {
  // The sum is taken in 64 bits: address 0xFFFFFFFF with length 1 ends at 0x100000000 and is
  // accepted.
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
    // Both ranges exclude their end. A 4-byte access at 0x0FFE ends at 0x1002, so it hits a watch
    // at 0x1000 and is reported at 0x1000.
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
  // Cleared before the call, so that a hit noted while the handler runs stays pending.
  WatchHitPending = false;
  if (WatchHitHandler handler = handlers[pending.watch.owner]) handler(pending);
}
