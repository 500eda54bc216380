// The 68000 register file, the run loop and the operations around it.
#pragma once
#include <atomic>
#include <cstdint>

struct CpuRegisters {
  uint32_t d[8];
  uint32_t a[8];          // a[7] is always the active stack pointer
  uint32_t other_sp;      // the inactive stack pointer
  uint16_t sr;            // packed status; valid only right after MakeSr
  uint8_t t, s, x, stopped;
  int32_t intmask;
  uint32_t pc_base_addr;  // the device address pc_base_ptr stands for
  uint16_t* pc_ptr;       // next instruction word
  uint16_t* pc_base_ptr;  // what translate returned at the last jump
  // The condition codes N and Z as the instructions leave them: the result of the last
  // instruction that set them, sign-extended, tested only when read. N is the sign of
  // flag_nz and Z is set when its low half is 0 (so that any pair of N and Z can be held,
  // and one store sets both). V, C and X are kept as they are.
  int64_t flag_nz;
  union {
    struct {
      uint8_t v, c;
    };
    uint32_t vc_word;  // V and C with two bytes that hold nothing: one store clears both
  };
};

// The copy of the register file exchanged with the debugger and the application loader.
struct RegisterSnapshot {
  uint32_t d[8];
  uint32_t a[8];
  uint32_t other_sp;
  uint16_t sr;
  uint8_t t, s, x, stopped;
  int32_t intmask;
  uint32_t pc;
  uint8_t v, c, n, z;
};

extern CpuRegisters Regs;

// SpecialFlags bits: changed only by atomic read-modify-write, and raised through
// RaiseSpecialFlags. The run loop looks at them in the slow path of the hardware tick only.
enum : uint32_t {
  FlagStop = 0x02,
  FlagIntRequest = 0x08,
  FlagBreak = 0x10,
  FlagTracePending = 0x40,
  FlagTraceNow = 0x80,
  FlagIntCheckNow = 0x100,
  FlagRunStateRaised = 0x200,  // RunState rose above RunRunning: the loop looks at it
  FlagHostPause = 0x400,       // a host thread waits to work on the machine between instructions
  FlagInstructionLimit = 0x800,  // the run's instruction limit is reached: the loop returns,
                                 // also from a STOP wait
};
// Flags that a reset of the CPU or of the hardware keeps: they come from other threads.
constexpr uint32_t FlagsFromOtherThreads = FlagRunStateRaised | FlagHostPause;
extern std::atomic<uint32_t> SpecialFlags;
// Raises SpecialFlags bits. On the thread in CpuRun (an instruction, the boundary work or
// paused work) the run loop serves them after the current instruction, exactly as the
// instruction stream demands; raised by another thread they are seen within a bounded,
// small number of instructions (the slow path of the hardware tick comes at least that
// often).
void RaiseSpecialFlags(uint32_t bits);

constexpr uint16_t BreakpointWord = 0x4AFC;

void CpuReset();
// The chip's own reset (the watchdog's), between two instructions of a run: as CpuReset,
// and the run goes on from the reset vector.
void CpuResetByDevice();
void CpuRun();
void CpuStep();
uint32_t GetPc();
void SetPc(uint32_t address);
uint16_t MakeSr();
void MakeFromSr();
void RaiseException(int vector);
void TakeInterrupt(int level);
// Takes the exception of an opcode no instruction decodes; gives the cycles it took.
int32_t IllegalInstruction(uint32_t opcode);

void GetCpuRegisters(RegisterSnapshot* out);
void SetCpuRegisters(const RegisterSnapshot* in);

// Per-vector marks (0..47) that turn an exception raised by an instruction into a stop.
int SetExceptionCatch(int vector, int mark);
int GetExceptionCatch(int vector);
// From inside an instruction (a system-call catch in its TRAP): stops the run as a marked
// `vector` does, with the PC back on the instruction's first word; the instruction must then
// change nothing more. False, with nothing done, outside an instruction.
bool CatchCurrentInstruction(int vector);

// The CPU's section of a machine snapshot: the register file with both stack pointers and
// the PC, a STOP in progress, the exceptions and interrupt checks pending between
// instructions, and the instruction count (see StateWriter for the pair's rules).
class StateWriter;
class StateReader;
void SaveCpuState(StateWriter& out);
bool LoadCpuState(StateReader& in, bool apply);

// Instructions executed since start-up (for the headless summary and benchmarks).
uint64_t CpuInstructionCount();
