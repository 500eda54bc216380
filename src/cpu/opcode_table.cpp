// The opcode table: 65,536 handlers indexed by the opcode word, built from the instruction
// descriptions before main runs and never written afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "cpu/handler_registry.h"

namespace {

// During static initialization the handler lists are merged and sorted by key, the descriptions
// are expanded to one record per opcode, and each record's key is looked up to fill the array.
// Opcodes without a description keep IllegalOpcode, which calls IllegalInstruction and then
// carries on to the next instruction.
OpcodeHandler table[65536];

void BuildOpcodeTable() {
  std::vector<HandlerEntry> entries;
  // Each list ends at an entry with a null handler.
  for (int list = 0; list < AllHandlerListCount; ++list)
    for (const HandlerEntry* e = AllHandlerLists[list]; e->handler; ++e) entries.push_back(*e);
  std::sort(entries.begin(), entries.end(),
            [](const HandlerEntry& a, const HandlerEntry& b) { return a.key < b.key; });

  auto expanded = std::make_unique<ExpandedOpcode[]>(65536);
  ExpandInstructionDescriptions(expanded.get());
  for (int op = 0; op < 65536; ++op) {
    table[op] = &IllegalOpcode;
    if (expanded[op].row < 0) continue;
    uint32_t key = HandlerKeyOf(expanded[op]);
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const HandlerEntry& e, uint32_t k) { return e.key < k; });
    // The search gives the first key not below the wanted one, so equality is still tested: with
    // keys 10 and 30, looking for 20 lands on 30.
    if (it == entries.end() || it->key != key) {
      std::fprintf(stderr, "opcode %04X has no handler (the handler lists are out of date)\n", op);
      std::abort();
    }
    table[op] = it->handler;
  }
}

struct BuildBeforeMain {
  BuildBeforeMain() { BuildOpcodeTable(); }
} build_before_main;

}  // namespace

const OpcodeHandler* const OpcodeTable = table;

// The handler of the opcodes no instruction description decodes.
void IllegalOpcode(uint32_t opcode, uint16_t* start) {
  Regs.pc_ptr = start + 1;
  int32_t cycles = IllegalInstruction(opcode);
  RestartIfCaught(start, cycles);
  // The PC is read again here, so a change made by IllegalInstruction takes effect.
  return NextInstruction(Regs.pc_ptr, cycles);
}

int DistinctHandlerCount() {
  std::set<OpcodeHandler> distinct;
  for (int op = 0; op < 65536; ++op)
    if (table[op] != &IllegalOpcode) distinct.insert(table[op]);
  return int(distinct.size());
}
