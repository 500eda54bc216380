// Data watchpoints: ranges of device addresses whose reads or writes by the CPU's
// instructions are reported to their owner (the GDB server, a script) at the boundary after
// the instruction that made the access. Instruction fetches, the LCD reading its frame and
// the host's own access operations (host_access.h) are not watched.
//
// While any watch is set the CPU's direct data spans (memory.h) keep to the largest stretch
// of RAM, and of ROM, that no watch touches, so that accesses elsewhere take the CPU's far
// path, which looks at the watches; with none set nothing here is on any path of the run
// loop.
#pragma once
#include <cstdint>
#include <vector>

enum WatchAccess : uint8_t { WatchWrites = 1, WatchReads = 2, WatchAccesses = 3 };
enum WatchOwner : uint8_t { WatchByGdb = 0, WatchByScript = 1, WatchOwners = 2 };

// The longest range one watch may cover.
constexpr uint32_t MaxWatchLength = 0x10000;

struct MemoryWatch {
  uint32_t address = 0;
  uint32_t length = 0;  // 1 .. MaxWatchLength; the range may not pass the top of the map
  WatchAccess access = WatchWrites;
  WatchOwner owner = WatchByGdb;
};

// The first watched access of an instruction.
struct WatchHit {
  MemoryWatch watch;      // the watch it fell in
  uint32_t address = 0;   // the first byte of the access inside the watched range
  bool write = false;
};

// Told of a hit at the instruction boundary after the access (emulation thread, in the
// hardware tick's slow path). Set while the emulation thread waits; null ignores the hits.
using WatchHitHandler = void (*)(const WatchHit& hit);
void SetWatchHitHandler(WatchOwner owner, WatchHitHandler handler);
WatchHitHandler WatchHitHandlerOf(WatchOwner owner);

// Set and cleared while the emulation thread waits (or from a handler). Adding a watch that
// is already set, or removing one that is not, changes nothing; false for a length of 0,
// above MaxWatchLength, or a range past 0xFFFFFFFF.
bool AddMemoryWatch(const MemoryWatch& watch);
bool RemoveMemoryWatch(const MemoryWatch& watch);
void ClearMemoryWatches(WatchOwner owner);
std::vector<MemoryWatch> MemoryWatches();

// ---- The CPU's side.

// True while any watch is set: the far path then calls NoteWatchedAccess for the accesses
// that may touch one.
extern bool AnyMemoryWatch;
// The lowest watched address and the end of the highest watched range.
extern uint32_t WatchedLow;
extern uint64_t WatchedEnd;
inline bool MayTouchWatch(uint32_t address, uint32_t size) {
  return address < WatchedEnd && uint64_t(address) + size > WatchedLow;
}
// An access of `size` bytes at `address` by the running instruction.
void NoteWatchedAccess(uint32_t address, uint32_t size, bool write);
// True when a hit waits for its boundary; ServeWatchHit hands it to its owner.
extern bool WatchHitPending;
void ServeWatchHit();
