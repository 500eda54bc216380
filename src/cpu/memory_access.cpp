// The far side of the CPU's memory access: everything the direct spans leave out (the RAM
// mirror at address 0, the host window, the register block, unmapped space, ROM writes,
// long accesses wrapping at a block's end) goes through the BankTable.
// While data watchpoints are set, the accesses they may see come this way too.
#include "cpu/cpu_internal.h"
#include "hardware/memory_watch.h"

namespace {
inline void Watch(uint32_t a, uint32_t size, bool write) {
  if (AnyMemoryWatch) [[unlikely]] NoteWatchedAccess(a, size, write);
}
}  // namespace

uint32_t ReadByteFar(uint32_t a) {
  Watch(a, 1, false);
  return BankFor(a).get_byte(a) & 0xFF;
}
uint32_t ReadWordFar(uint32_t a) {
  Watch(a, 2, false);
  return BankFor(a).get_word(a) & 0xFFFF;
}
uint32_t ReadLongFar(uint32_t a) {
  Watch(a, 4, false);
  return BankFor(a).get_long(a);
}
void WriteByteFar(uint32_t a, uint32_t v) {
  Watch(a, 1, true);
  BankFor(a).put_byte(a, v & 0xFF);
}
void WriteWordFar(uint32_t a, uint32_t v) {
  Watch(a, 2, true);
  BankFor(a).put_word(a, v & 0xFFFF);
}
void WriteLongFar(uint32_t a, uint32_t v) {
  Watch(a, 4, true);
  BankFor(a).put_long(a, v);
}
