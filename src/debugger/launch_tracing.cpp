/*
 * Follows application launches through breakpoints at three fixed addresses, whose hooks read the
 * registers and stack frame of the stopped device. The entry hook prints the parameters and puts
 * an empty symbol module at the front of the list; the code hook fills in its code range and
 * symbols; the return hook prints the result and removes it. The later two find the module again
 * by the database id at A6 + 10.
 */
#include "debugger/launch_tracing.h"

#include "debugger/breakpoints.h"
#include "debugger/symbols.h"
#include "hardware/host_access.h"

namespace {

RegisterSnapshot Snapshot(Debugger& dbg) {
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  return s;
}

SymbolModule* ModuleOf(Debugger& dbg, uint32_t database_id) {
  for (auto& m : dbg.modules)
    if (m->database_id == database_id) return m.get();
  return nullptr;
}

void LaunchEntry(Debugger& dbg, const RegisterSnapshot& s) {
  uint32_t frame = s.a[6];
  uint32_t card = DeviceGetWord(frame + 8) & 0xFFFF;
  uint32_t id = DeviceGetLong(frame + 10);
  uint32_t flags = DeviceGetWord(frame + 14) & 0xFFFF;
  uint32_t command = DeviceGetWord(frame + 16) & 0xFFFF;
  uint32_t block = DeviceGetLong(frame + 18);
  DebuggerPrint(dbg, "- SysAppLaunch(cardNo $%x, dbID $%lx, launchFlags $%x, cmd $%x, cmdPBP %lx)\n",
                card, static_cast<unsigned long>(id), flags, command, static_cast<unsigned long>(block));
  auto module = std::make_unique<SymbolModule>();
  module->database_id = id;
  // The raw pointer is taken before the move; moving the unique_ptr leaves the module itself where
  // it is, so the pointer stays valid.
  dbg.active_module = module.get();
  // Insertion at the front makes ModuleOf find the newest launch when one database is in the list
  // twice.
  dbg.modules.insert(dbg.modules.begin(), std::move(module));
}

void LaunchCode(Debugger& dbg, const RegisterSnapshot& s) {
  SymbolModule* m = ModuleOf(dbg, DeviceGetLong(s.a[6] + 10));
  if (!m) return;
  uint32_t handle = DeviceGetLong(s.a[2] + 12) & 0x7FFFFFFF;
  uint32_t data = DeviceGetLong(handle);
  uint32_t chunk_size = DeviceGetWord(data - 6) & 0xFFFF;
  // The low four bits count unused bytes at the end of the chunk: a chunk of $108 with adjust 2
  // holds $108 - 2 - 6 = $100 bytes of code.
  uint32_t adjust = DeviceGetByte(data - 3) & 0x0F;
  // A damaged chunk header gives a size below the header's own; no code is then named.
  uint32_t size = chunk_size >= 6 + adjust ? chunk_size - adjust - 6 : 0;
  m->code_start = s.d[6];
  m->code_size = size;
  m->entries = ScanCodeSymbols(m->code_start, size);
}

void LaunchReturn(Debugger& dbg, const RegisterSnapshot& s) {
  DebuggerPrint(dbg, "- SysAppLaunch returns %d\n", int(s.d[0] & 0xFFFF));
  SymbolModule* m = ModuleOf(dbg, DeviceGetLong(s.a[6] + 10));
  if (m) RemoveSymbolModule(dbg, m);
  else DebuggerPrint(dbg, "- Module not found\n");
  dbg.active_module = nullptr;
}

}  // namespace

void InstallLaunchHooks(Debugger& dbg) {
  SetBreakpoint(dbg, LaunchEntryAddress, 21, LaunchHook);
  SetBreakpoint(dbg, LaunchReturnAddress, 22, LaunchHook);
  SetBreakpoint(dbg, LaunchCodeAddress, 23, LaunchHook);
}

bool LaunchHook(Debugger& dbg, int slot) {
  RegisterSnapshot s = Snapshot(dbg);
  if (slot == 21) LaunchEntry(dbg, s);
  else if (slot == 23) LaunchCode(dbg, s);
  else if (slot == 22) LaunchReturn(dbg, s);
  return true;
}

// Works in two steps. In NextAppSlot it stops inside the launch, where D6 holds the code start,
// and moves the breakpoint there; in the second slot it only clears itself and returns false.
// Clearing first makes each step happen once.
bool NextAppHook(Debugger& dbg, int slot) {
  ClearBreakpoint(dbg, slot);
  if (slot != NextAppSlot) return false;
  SetBreakpoint(dbg, Snapshot(dbg).d[6], NextAppEntrySlot, NextAppHook);
  return true;
}

void SetNextAppBreakpoint(Debugger& dbg) {
  SetBreakpoint(dbg, LaunchCodeAddress, NextAppSlot, NextAppHook);
}
