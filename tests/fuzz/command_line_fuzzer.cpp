// libFuzzer target: any bytes as debugger command lines. Each input is split at line ends
// and every line is executed on a fresh debugger, so variables set by one line are seen
// by the next ones.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/emulator.h"
#include "control/problem_report.h"
#include "debugger/breakpoints.h"
#include "debugger/commands.h"
#include "debugger/debugger.h"
#include "debugger/disassembler.h"
#include "hardware/memory.h"

namespace {

RegisterSnapshot registers;
void GetRegisters(RegisterSnapshot* out) { *out = registers; }
void SetRegisters(const RegisterSnapshot* in) { registers = *in; }
void Discard(const char*) {}

// The CPU of the fuzzer: each run moves the PC by one word, and a run command that goes on
// for long is interrupted as the user would with Ctrl-C.
int runs_left = 0;
void StubRun() {
  registers.pc += 2;
  SpecialFlags.fetch_and(~uint32_t(FlagBreak));
  if (--runs_left < 0) RequestDebuggerBreak();
}
void StubReset() {}

// The blank machine is built once: building it (a ROM block and its hash, the address map)
// cost far more than any input. Each input then starts from zeroed RAM and ROM again; the
// address map depends on the RAM size alone.
void ClearMemory() {
  std::memset(RamImage, 0, RamBytes);
  std::memset(RomImage, 0, RomBytes);
}

void Prepare() {
  MemoryInitBlank(0x10000);
  DebugOutputHook = Discard;
  SetProfilePath("/nonexistent/tandemo-fuzz-profile.ini");
  SetHelpFilePath("/nonexistent/debugger.hlp");
  PrepareDisassembler();
  SetEmulationHooks({StubRun, StubReset});
  StartEmulationThread();
}

}  // namespace

// Before the first input: the preparation is not an input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearMemory();  // what one input writes is not seen by the next
  registers = RegisterSnapshot{};
  registers.a[6] = 0x10000100;
  registers.pc = 0x10000000;
  runs_left = 100;
  size_t printed = 0;
  auto dbg = CreateDebugger([&printed](const char* text) {
    // Touch every byte the debugger writes so a bad pointer shows.
    for (const char* p = text; *p; ++p) printed += size_t(*p);
  });
  dbg->get_registers = GetRegisters;
  dbg->set_registers = SetRegisters;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int lines = 0;
  while (start <= input.size() && lines++ < 64) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    ExecuteCommandLine(*dbg, line.c_str());  // stops at an embedded NUL, as a C line does
    start = end + 1;
  }
  return 0;
}
