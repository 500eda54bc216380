// The debugger: one object holding the output routine, the variables, the default number
// base and the symbol modules of launched applications, and the operations on them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "hardware/hardware.h"

constexpr int MaxWords = 50;           // word slots of one command line, the null included
constexpr int CommandLineSize = 1000;  // a command line holds at most 999 characters

struct DebuggerVariable {
  std::string name;
  std::string value;  // every value is text; numbers are read back by evaluating it
};

// A device address and its name; the row of every symbol table.
struct SymbolEntry {
  uint32_t address;
  std::string name;
};

// One launched application's routines, in ascending address order and bracketed by
// "Code1ResourceStart" and "Code1ResourceEnd".
struct SymbolModule {
  uint32_t database_id = 0;
  uint32_t code_start = 0;
  uint32_t code_size = 0;
  std::vector<SymbolEntry> entries;
};

struct Debugger;

// A breakpoint, or a hook: a routine called when the CPU stops at the address, returning
// true to run on and false to stop.
using BreakpointHook = bool (*)(Debugger& dbg, int slot);
enum : uint16_t { SlotUsed = 1, SlotEnabled = 2 };
struct BreakpointSlot {
  uint32_t address = 0;
  uint16_t flags = 0;
  uint16_t saved = 0;  // the program's word while the breakpoint word is planted
  BreakpointHook hook = nullptr;
};
constexpr int BreakpointSlots = 40;

struct Debugger {
  // Writes one text unchanged; every message goes through it.
  std::function<void(const char*)> output;
  std::vector<DebuggerVariable> variables;             // newest first
  std::vector<std::unique_ptr<SymbolModule>> modules;  // newest first
  const SymbolModule* active_module = nullptr;         // the module of the latest launch
  // The default number base of the evaluator and of SetNumberVariable.
  int radix = 10;
  // How the debugger reads and writes the CPU registers (tests substitute their own).
  void (*get_registers)(RegisterSnapshot*) = GetCpuRegisters;
  void (*set_registers)(const RegisterSnapshot*) = SetCpuRegisters;
  // The device's cycle clock, shown with the registers (tests substitute their own).
  uint64_t (*cycle_clock)() = HardwareCycles;
  BreakpointSlot breakpoints[BreakpointSlots];
  bool running_break_command = false;  // _BreakCmd is being executed
  // Nesting of evaluations through variables, bounded so that a variable naming itself
  // ends with an error instead of exhausting the stack.
  int evaluation_depth = 0;
};

// Creates a debugger writing through `output` with the variables every session starts with
// (_NumLines, _BreakCmd, _AppStartup) and the default base 16.
std::unique_ptr<Debugger> CreateDebugger(std::function<void(const char*)> output);

// Formats a message (printf rules) and passes the text to the debugger's output.
void DebuggerPrint(Debugger& dbg, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Variables. Lookup is first by exact name, then ignoring letter case.
bool SetVariable(Debugger& dbg, const char* name, const char* value);  // null value deletes
const char* GetVariable(const Debugger& dbg, const char* name);       // null when absent
void SetNumberVariable(Debugger& dbg, const char* name, uint32_t value);
// The variable's value evaluated as an expression; error 3 when it does not exist.
uint32_t EvaluateVariable(Debugger& dbg, const char* name, int* error);
// Walks the variables newest first: start with *cursor = -1; null after the last one.
// Calling again after the null is an internal error.
const DebuggerVariable* NextVariable(const Debugger& dbg, int* cursor);
// The number as text in the current base: "$1f", "#-3", "%0000...0101", "@17".
std::string NumberText(int radix, uint32_t value);
// True for the bases "n" accepts and SetNumberVariable can write.
bool RadixSupported(uint32_t radix);

// The command line: split, dispatch and the console.
struct CommandWords {
  const char* word[MaxWords];  // word[count] and every later slot are null
  int count = 0;
  char text[CommandLineSize + MaxWords];
};
enum SplitResult { SplitOk, SplitTooManyWords, SplitTooLong };
SplitResult SplitCommandLine(const char* line, CommandWords* words);
bool ExecuteCommandLine(Debugger& dbg, const char* line);
bool DispatchCommand(Debugger& dbg, const char* const* words, int count);
