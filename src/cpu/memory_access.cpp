// The far side of the CPU's memory access: everything the direct spans leave out (the RAM
// mirror at address 0, the host window, the register block, unmapped space, ROM writes,
// long accesses wrapping at a block's end) goes through the BankTable.
// While data watchpoints are set, the accesses they may see come this way too.
#include "cpu/cpu_internal.h"
#include "hardware/memory_watch.h"

// With a watch set, an access to RAM that cannot touch one is made on the block at once, as
// the direct spans would have made it; one that may is told to the watches first.
namespace {
template <uint32_t Size>
inline uint16_t* UnwatchedRam(uint32_t a, bool write) {
  if (!AnyMemoryWatch) [[likely]] return nullptr;
  if (MayTouchWatch(a, Size)) {
    NoteWatchedAccess(a, Size, write);
    return nullptr;
  }
  const uint32_t offset = a - RamBase;
  return offset < Direct.ram_block_bytes && offset + Size <= Direct.ram_block_bytes
             ? RamImage + (offset >> 1)
             : nullptr;
}
}  // namespace

uint32_t ReadByteFar(uint32_t a) {
  if (uint16_t* w = UnwatchedRam<1>(a, false)) return (a & 1) ? (*w & 0xFF) : (*w >> 8);
  return BankFor(a).get_byte(a) & 0xFF;
}
uint32_t ReadWordFar(uint32_t a) {
  if (uint16_t* w = UnwatchedRam<2>(a, false)) return *w;
  return BankFor(a).get_word(a) & 0xFFFF;
}
uint32_t ReadLongFar(uint32_t a) {
  if (uint16_t* w = UnwatchedRam<4>(a, false)) return LongAtWord(w);
  return BankFor(a).get_long(a);
}
void WriteByteFar(uint32_t a, uint32_t v) {
  if (uint16_t* w = UnwatchedRam<1>(a, true))
    *w = (a & 1) ? uint16_t((*w & 0xFF00) | (v & 0xFF)) : uint16_t((*w & 0x00FF) | ((v & 0xFF) << 8));
  else
    BankFor(a).put_byte(a, v & 0xFF);
}
void WriteWordFar(uint32_t a, uint32_t v) {
  if (uint16_t* w = UnwatchedRam<2>(a, true))
    *w = uint16_t(v);
  else
    BankFor(a).put_word(a, v & 0xFFFF);
}
void WriteLongFar(uint32_t a, uint32_t v) {
  if (uint16_t* w = UnwatchedRam<4>(a, true))
    StoreLongAtWord(w, v);
  else
    BankFor(a).put_long(a, v);
}
