// Placeholder until the CPU core arrives.
#include "control/emulator.h"
#include "cpu/cpu.h"

// These definitions execute no instructions: reset only sets the run state, running and stepping
// only clear the break flag, and reading registers leaves the caller's snapshot untouched.
CpuRegisters Regs;
uint16_t* restart_ptr = nullptr;
std::atomic<uint32_t> SpecialFlags{0};

void CpuReset() { RunState.store(RunReset); }
void CpuRun() { SpecialFlags.fetch_and(~uint32_t(FlagBreak)); }
void CpuStep() { CpuRun(); }
uint64_t CpuInstructionCount() { return 0; }
void GetCpuRegisters(RegisterSnapshot*) {}
void SetCpuRegisters(const RegisterSnapshot*) {}
int SetExceptionCatch(int, int) { return 0; }
int GetExceptionCatch(int) { return 0; }
