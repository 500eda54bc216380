// The debugger's decode table: one DecodedInstruction for each of the 65,536 opcode
// words, expanded from the 122 instruction descriptions (cpu/instruction_descriptions.h,
// the same rows the CPU's opcode table is built from, so both accept exactly the same
// opcodes: 46,109 legal, 19,427 illegal).
//
// A DecodedInstruction (defined in cpu/instruction_descriptions.h) holds:
//   mnemonic          index into MnemonicTable (0 = "illegal": no operands, size 0);
//   size              OperandSize: 0 unsized, 1 byte, 2 word, 3 long. BTST/BCHG/BCLR/BSET
//                     are long on a data register and byte on memory;
//   condition         0..15 for bcc, dbcc and scc (bcc 0 is BRA; bsr has its own mnemonic);
//   uses_source, uses_destination
//                     the first operand of the description text is the source, the second
//                     the destination; a one-operand instruction has only a source;
//   source_mode/destination_mode
//                     AddressingMode (NoMode when absent);
//   source_register/destination_register
//                     the register number for register and effective-address modes; for
//                     ImmQuick the value carried in the opcode: the MOVEQ byte or the short
//                     branch displacement (8 bits, as stored; sign-extend to use), the ADDQ,
//                     SUBQ or shift-count quick value 1..8, the TRAP number 0..15.
// Extension words follow the opcode in operand order: all words of the source first.
// Immd takes one word for byte and word sizes and two for long; ImmWord one word (the
// MOVEM register mask, the word displacement of bcc/bsr/dbcc, LINK's displacement, the
// STOP and ORSR/ANDSR/EORSR immediates, the bit number of BTST/BCHG/BCLR/BSET #n).
// Note: "rtd" is listed with an ImmWord operand but the CPU runs it as a one-word no-op.
#pragma once
#include "cpu/instruction_descriptions.h"

// Fills DecodeTable from the descriptions. Called once before the first lookup.
void BuildDecodeTable();

// The decoded form of an opcode word (valid after BuildDecodeTable).
extern DecodedInstruction DecodeTable[65536];

inline const DecodedInstruction& DecodeOpcode(uint16_t opcode) { return DecodeTable[opcode]; }
