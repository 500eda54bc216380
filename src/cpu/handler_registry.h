// The link between the instruction descriptions and the handler family: every dispatched
// opcode has a key (mnemonic, size, condition, and mode and register field of each
// operand); the generated handler lists give the handler instantiated for each key.
#pragma once
#include <cstdint>

#include "cpu/cpu_internal.h"
#include "cpu/instruction_descriptions.h"

constexpr uint32_t MakeHandlerKey(uint32_t mnemonic, uint32_t size, uint32_t condition,
                                  uint32_t source_mode, uint32_t source_field,
                                  uint32_t destination_mode, uint32_t destination_field) {
  return mnemonic | (size << 7) | (condition << 9) | (source_mode << 13) |
         (source_field << 18) | (destination_mode << 21) | (destination_field << 26);
}

inline uint32_t HandlerKeyOf(const ExpandedOpcode& e) {
  const DecodedInstruction& d = e.decoded;
  return MakeHandlerKey(d.mnemonic, d.size, d.condition, d.source_mode, e.source_field,
                        d.destination_mode, e.destination_field);
}

struct HandlerEntry {
  uint32_t key;
  OpcodeHandler handler;
};

// Defined by the generated sources: every list of instantiated handlers, each ended by an
// entry with a null handler.
extern const HandlerEntry* const AllHandlerLists[];
extern const int AllHandlerListCount;

// Handlers of the opcode table, for checks: the number of distinct handlers and whether
// an opcode is dispatched (not IllegalOpcode).
int DistinctHandlerCount();
void IllegalOpcode(uint32_t opcode, uint16_t* start);
inline bool OpcodeDispatched(uint16_t opcode) { return OpcodeTable[opcode] != &IllegalOpcode; }
