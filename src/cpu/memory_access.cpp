// The far side of the CPU's memory access: everything the direct spans leave out (the RAM
// mirror at address 0, the host window, the register block, unmapped space, ROM writes,
// long accesses wrapping at a block's end) goes through the BankTable.
#include "cpu/cpu_internal.h"

uint32_t ReadByteFar(uint32_t a) { return BankFor(a).get_byte(a) & 0xFF; }
uint32_t ReadWordFar(uint32_t a) { return BankFor(a).get_word(a) & 0xFFFF; }
uint32_t ReadLongFar(uint32_t a) { return BankFor(a).get_long(a); }
void WriteByteFar(uint32_t a, uint32_t v) { BankFor(a).put_byte(a, v & 0xFF); }
void WriteWordFar(uint32_t a, uint32_t v) { BankFor(a).put_word(a, v & 0xFFFF); }
void WriteLongFar(uint32_t a, uint32_t v) { BankFor(a).put_long(a, v); }
