/*
 * Fills the opcode lookup table, keeping just the decoded part of each expanded description.
 */
#include "debugger/decode_table.h"

#include <memory>

DecodedInstruction DecodeTable[65536];

void BuildDecodeTable() {
  auto expanded = std::make_unique<ExpandedOpcode[]>(65536);
  ExpandInstructionDescriptions(expanded.get());
  for (int op = 0; op < 65536; ++op) DecodeTable[op] = expanded[op].decoded;
}
