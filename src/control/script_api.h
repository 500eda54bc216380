// The Lua bindings of the `tandemo` module: a Lua 5.4 interpreter with the module in it,
// reaching the machine only through a ScriptMachine, and the hooks the module lets a script
// set. A pure unit: scripts in, calls on the machine and outcomes out; the runner around it
// (script_runner.h) owns the threads and the real device, tests and the fuzz target give a
// simulated machine.
//
// Operations: OpenScriptState, CloseScriptState, RunScriptFile, RunScriptText,
// InterruptScript, TrapHooked, CallTrapHooks, CallFrameHooks, CallSerialHooks,
// CallLaunchHooks, HookedAddresses, CallAddressHooks, HasFrameHooks, HasSerialHooks, HasLaunchHooks, HasTrapHooks,
// HookedRanges, CallMemoryHooks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "hardware/lcd.h"
#include "hardware/memory_watch.h"

struct lua_State;

// What the bindings ask of the machine. Every call comes with the interpreter's lock held.
// `main_only` calls are made only from the script's main part, never from a hook, while the
// emulation thread waits.
class ScriptMachine {
 public:
  virtual ~ScriptMachine() = default;
  // True when every byte of the range has memory behind it.
  virtual bool Mapped(uint32_t address, uint32_t bytes) = 0;
  virtual uint32_t Read(uint32_t address, int bytes) = 0;  // 1, 2 or 4 bytes, big-endian
  virtual void Write(uint32_t address, int bytes, uint32_t value) = 0;
  virtual void GetRegisters(RegisterSnapshot* out) = 0;
  virtual void SetRegisters(const RegisterSnapshot& in) = 0;  // main only
  // The frame as the screen shows it; false when the display shows no picture.
  virtual bool ReadFrame(uint8_t frame[LcdFrameBytes]) = 0;
  virtual uint64_t Clock() = 0;
  virtual uint64_t Instructions() = 0;
  // Runs `count` instructions (or device-clock cycles) unless something stops the device
  // first. Returns "done", "stopped" (a hook or the user), "fault", "breakpoint" or
  // "interrupted" (static texts). Main only.
  virtual const char* Run(uint64_t count, bool cycles) = 0;
  virtual std::string FaultText() = 0;  // the last fault, empty when none
  virtual void Reset() = 0;  // main only
  virtual void Pen(bool down, int x, int y) = 0;
  virtual void Button(int index, bool down) = 0;  // 0 power, 1 up, 2 down, 3..6 applications
  virtual void HotSync(bool down) = 0;
  // Main only; false with the reason.
  virtual bool Type(const std::string& text, std::string* error) = 0;
  virtual bool Install(const std::string& path, std::string* error) = 0;
  virtual bool SaveState(const std::string& path, std::string* error) = 0;
  virtual bool LoadState(const std::string& path, std::string* error) = 0;
  // The 160 x 160 screen as a PNG picture, dark pixels black; reading turns a picture of
  // the screen's size back into a frame (dark where a pixel is darker than middle grey).
  virtual bool SavePng(const std::string& path, const uint8_t frame[LcdFrameBytes], std::string* error) = 0;
  virtual bool LoadPng(const std::string& path, uint8_t frame[LcdFrameBytes], std::string* error) = 0;
  // A hook asked to stop the run (any thread that calls hooks).
  virtual void StopRun() = 0;
  // The set of hooks changed (the runner connects or disconnects its watchers).
  virtual void HooksChanged() = 0;
};

struct ScriptLimits {
  size_t memory_bytes = size_t(512) << 20;  // the interpreter's memory
  uint64_t steps = 0;                       // Lua VM instructions (0: no limit)
  bool host_libraries = true;               // io and os; the fuzz target leaves them out
};

enum class ScriptEnd { Finished, Exit, Error, Interrupted };
struct ScriptOutcome {
  ScriptEnd end = ScriptEnd::Finished;
  int status = 0;        // the process status the outcome asks for
  std::string message;   // the error, with the script's file and line
};

// A new interpreter with the `tandemo` module (also the global `tandemo`); `args` become
// tandemo.args and the global `arg`. Null when Lua cannot allocate.
lua_State* OpenScriptState(ScriptMachine* machine, const std::vector<std::string>& args,
                           const ScriptLimits& limits = {});
void CloseScriptState(lua_State* L);

// Runs the file's (or the text's) main part to its end.
ScriptOutcome RunScriptFile(lua_State* L, const std::string& path);
ScriptOutcome RunScriptText(lua_State* L, const std::string& text, const std::string& name);

// Asks the running script (main part or hook) to end with "interrupted" at its next Lua
// instruction; any thread, no lock needed.
void InterruptScript(lua_State* L);
bool ScriptInterrupted(lua_State* L);
// An exit or error that a hook ended with (Finished when none): the runner ends the run.
ScriptOutcome HookOutcome(lua_State* L);

// The hooks. Each Call returns true when a hook asked to stop the run; a hook's error or
// exit is kept for HookOutcome and also stops it.
bool HasTrapHooks(lua_State* L);
bool TrapHooked(lua_State* L, uint16_t trap_word);
bool CallTrapHooks(lua_State* L, uint16_t trap_word, uint32_t stack_pointer, uint32_t pc);
bool HasFrameHooks(lua_State* L);
bool CallFrameHooks(lua_State* L, uint64_t frame_number);
bool HasSerialHooks(lua_State* L);
bool CallSerialHooks(lua_State* L, uint8_t byte);
bool HasLaunchHooks(lua_State* L);
bool CallLaunchHooks(lua_State* L, const std::string& name);
// The addresses with hooks (on_address), and the call when the PC reaches one.
std::vector<uint32_t> HookedAddresses(lua_State* L);
bool CallAddressHooks(lua_State* L, uint32_t address);
// The ranges with memory hooks (on_write, on_read, on_access), each once, as watches of the
// script's own (WatchByScript); hooks are only ever added, so the list only grows. The call
// for an access the CPU made at `address` (a write or a read), with the PC the run goes on
// from; every hook whose range holds the address and whose kind matches is called.
std::vector<MemoryWatch> HookedRanges(lua_State* L);
bool CallMemoryHooks(lua_State* L, uint32_t address, bool write, uint32_t pc);

// The trap word of a system trap's name, or -1.
int TrapWordOfName(const std::string& name);
