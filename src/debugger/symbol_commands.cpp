// "ln" (the symbols around an address) and "ds" (the symbols of the active application).
#include "debugger/commands.h"
#include "debugger/evaluator.h"
#include "debugger/symbols.h"

void CommandListNear(Debugger& dbg, const char* const* words, int count) {
  if (count > 2) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  uint32_t address = 0;
  // Without an argument the null word selects the PC.
  if (!AddressArgumentOrPc(dbg, count == 2 ? words[1] : nullptr, &address)) return;
  SymbolAround around;
  if (!FindSymbolAround(dbg, address, &around)) {
    DebuggerPrint(dbg, "<unknown>\n");
    return;
  }
  // Gives the distance to the symbols on both sides: for $1010 between symbols at $1000 and $1040
  // the line shows "+ $10" and "- $30".
  DebuggerPrint(dbg, "%s + $%lx, %s - $%lx\n", around.name.c_str(),
                static_cast<unsigned long>(around.offset), around.next_name.c_str(),
                static_cast<unsigned long>(around.distance));
}

void CommandDumpSymbols(Debugger& dbg, const char* const*, int) {
  // Set by the launch entry hook and null again after the return hook. Between the entry hook and
  // the code hook the module has no entries yet, and the line below reports 0 symbols.
  const SymbolModule* m = dbg.active_module;
  if (!m) {
    DebuggerPrint(dbg, "No active module to dump symbols for\n");
    return;
  }
  DebuggerPrint(dbg, "Database id $%08lx, %d symbols\n", static_cast<unsigned long>(m->database_id),
                int(m->entries.size()));
  for (const SymbolEntry& e : m->entries)
    DebuggerPrint(dbg, "$%08lx  %s\n", static_cast<unsigned long>(e.address), e.name.c_str());
}
