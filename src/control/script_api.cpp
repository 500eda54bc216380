// The `tandemo` Lua module: every function checks its arguments and turns a wrong type, an
// address without memory or a length past the limit into a Lua error, so that nothing a
// script passes reaches the machine unchecked.
//
// Debian's Lua is C: an error leaves a function by longjmp, past every C++ destructor. So no
// object that owns memory (a string, a vector) may be alive where a Lua error can be raised:
// texts stay in Lua's own values or in buffers on the stack, and a machine's error text is
// moved onto the Lua stack inside a block that ends before the error is raised.
#include "control/script_api.h"

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <bitset>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "debugger/symbols.h"

namespace {

// The most bytes one read_bytes or write_bytes moves.
constexpr lua_Integer MaxByteString = 16 << 20;
// Lua VM instructions between two looks at an interruption or an exit.
constexpr int StepsPerCheck = 10000;
// Device time a tap or a stroke point holds the pen, and a pressed button (milliseconds).
constexpr uint64_t PenHoldMs = 60;
constexpr uint64_t StrokeStepMs = 20;
constexpr uint64_t ButtonHoldMs = 100;

// The registry keys of the hook tables.
const char* const TrapHooksKey = "tandemo.trap_hooks";    // trap word -> list of functions
const char* const FrameHooksKey = "tandemo.frame_hooks";  // list of functions
const char* const SerialHooksKey = "tandemo.serial_hooks";
const char* const LaunchHooksKey = "tandemo.launch_hooks";
const char* const AddressHooksKey = "tandemo.address_hooks";  // address -> list of functions
// A list of {function, address, length, kind (WatchAccess)}.
const char* const MemoryHooksKey = "tandemo.memory_hooks";
// The most distinct ranges a script may watch: every watched access is compared with each.
constexpr size_t MaxWatchedRanges = 256;
// The error value of tandemo.exit: unwinds the script like an error, but is no error.
char ExitMarker;

// Everything of one interpreter; its address is the allocator's user data.
struct Session {
  ScriptMachine* machine = nullptr;
  ScriptLimits limits;
  size_t used = 0;
  uint64_t steps = 0;
  std::atomic<bool> interrupt{false};
  bool exit_asked = false;
  int exit_status = 0;
  bool hook_failed = false;
  std::string hook_error;
  int hook_depth = 0;  // > 0 while a hook runs
  std::bitset<1024> trapped;  // trap words 0xA000 + k with hooks
  int frame_hooks = 0, serial_hooks = 0, launch_hooks = 0;
  std::vector<uint32_t> addresses;  // with hooks, each once
  std::vector<MemoryWatch> ranges;  // with memory hooks, each once
};

Session& SessionOf(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Session*>(ud);
}

void* Allocate(void* ud, void* ptr, size_t old_size, size_t new_size) {
  Session& s = *static_cast<Session*>(ud);
  if (!ptr) old_size = 0;  // old_size names the kind of object then
  if (new_size == 0) {
    std::free(ptr);
    s.used -= old_size;
    return nullptr;
  }
  if (new_size > old_size && new_size - old_size > s.limits.memory_bytes - s.used) return nullptr;
  void* p = std::realloc(ptr, new_size);
  if (p) s.used = s.used - old_size + new_size;
  return p;
}

// Raises the message on the stack's top as an error at the calling script's line.
[[noreturn]] void RaiseTop(lua_State* L) {
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Calls `call(&error)`; when it fails, its error text becomes a Lua error.
template <typename Call>
void CheckMachineCall(lua_State* L, Call call) {
  bool ok;
  {
    std::string error;
    ok = call(&error);
    if (!ok) lua_pushstring(L, error.c_str());
  }
  if (!ok) RaiseTop(L);
}

[[noreturn]] void RaiseExit(lua_State* L) {
  lua_pushlightuserdata(L, &ExitMarker);
  lua_error(L);
  std::abort();  // lua_error does not return
}

// Every StepsPerCheck VM instructions: an interruption, a pending exit (which a pcall in
// the script must not swallow) and the step budget.
void CountHook(lua_State* L, lua_Debug*) {
  Session& s = SessionOf(L);
  const bool interrupted = s.interrupt.load(std::memory_order_relaxed);
  if (interrupted || s.exit_asked) {
    // From now on at every instruction, so that the end reaches the script's outermost
    // level even when it calls pcall in a loop.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    if (interrupted) luaL_error(L, "interrupted");
    RaiseExit(L);
  }
  s.steps += StepsPerCheck;
  if (s.limits.steps && s.steps > s.limits.steps) luaL_error(L, "the script ran too long");
}

ScriptMachine& Machine(lua_State* L) { return *SessionOf(L).machine; }

void MainOnly(lua_State* L, const char* what) {
  if (SessionOf(L).hook_depth > 0)
    luaL_error(L, "tandemo.%s cannot be called from a hook; stop the run and call it after", what);
}

// After a run: an exit a hook asked for, or an error it raised, ends the main part too.
void AfterRun(lua_State* L) {
  Session& s = SessionOf(L);
  if (s.interrupt.load()) luaL_error(L, "interrupted");
  if (s.exit_asked || s.hook_failed) RaiseExit(L);
}

uint32_t CheckAddress(lua_State* L, int arg) {
  lua_Integer a = luaL_checkinteger(L, arg);
  if (a < 0 || a > lua_Integer(0xFFFFFFFF)) luaL_argerror(L, arg, "address outside 0 to 0xFFFFFFFF");
  return uint32_t(a);
}

void CheckMapped(lua_State* L, uint32_t address, uint64_t bytes) {
  if (bytes == 0) return;
  char text[120];
  if (uint64_t(address) + bytes > 0x100000000ull) {
    std::snprintf(text, sizeof text, "the range at 0x%08x of %" PRIu64 " bytes runs past the end of the address space",
                  unsigned(address), bytes);
    luaL_error(L, "%s", text);
  }
  if (!Machine(L).Mapped(address, uint32_t(bytes))) {
    std::snprintf(text, sizeof text, "no memory at device address 0x%08x (%" PRIu64 " bytes)", unsigned(address), bytes);
    luaL_error(L, "%s", text);
  }
}

template <int Bytes>
int Read(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  CheckMapped(L, a, Bytes);
  lua_pushinteger(L, Machine(L).Read(a, Bytes));
  return 1;
}

template <int Bytes>
int Write(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  lua_Integer v = luaL_checkinteger(L, 2);
  constexpr lua_Integer Max = Bytes == 4 ? lua_Integer(0xFFFFFFFF) : (lua_Integer(1) << (8 * Bytes)) - 1;
  constexpr lua_Integer Min = -(Max / 2) - 1;
  if (v < Min || v > Max) luaL_argerror(L, 2, "value does not fit the size");
  CheckMapped(L, a, Bytes);
  Machine(L).Write(a, Bytes, uint32_t(v));
  return 0;
}

int ReadBytes(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  lua_Integer n = luaL_checkinteger(L, 2);
  if (n < 0 || n > MaxByteString) luaL_argerror(L, 2, "length outside 0 to 16 MB");
  CheckMapped(L, a, uint64_t(n));
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, size_t(n));
  for (lua_Integer i = 0; i < n; ++i) out[i] = char(Machine(L).Read(a + uint32_t(i), 1));
  luaL_pushresultsize(&b, size_t(n));
  return 1;
}

int WriteBytes(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  size_t n = 0;
  const char* bytes = luaL_checklstring(L, 2, &n);
  if (n > size_t(MaxByteString)) luaL_argerror(L, 2, "longer than 16 MB");
  CheckMapped(L, a, n);
  for (size_t i = 0; i < n; ++i) Machine(L).Write(a + uint32_t(i), 1, uint8_t(bytes[i]));
  return 0;
}

// ---- Registers.
// Register indexes: d0..d7 0..7, a0..a7 8..15, pc 16, sr 17, usp 18, ssp 19 ("sp" is a7).
int RegisterIndex(const char* name) {
  static const char* const Names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                      "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7",
                                      "pc", "sr", "usp", "ssp", "sp"};
  for (int i = 0; i < int(sizeof Names / sizeof *Names); ++i)
    if (!std::strcmp(Names[i], name)) return i == 20 ? 15 : i;
  return -1;
}

uint32_t RegisterValue(const RegisterSnapshot& r, int index) {
  if (index < 8) return r.d[index];
  if (index < 16) return r.a[index - 8];
  switch (index) {
    case 16: return r.pc;
    case 17: return r.sr;
    case 18: return r.s ? r.other_sp : r.a[7];
    default: return r.s ? r.a[7] : r.other_sp;
  }
}

int Registers(lua_State* L) {
  RegisterSnapshot r{};
  Machine(L).GetRegisters(&r);
  lua_createtable(L, 0, 20);
  static const char* const Names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1",
                                      "a2", "a3", "a4", "a5", "a6", "a7", "pc", "sr", "usp", "ssp"};
  for (int i = 0; i < 20; ++i) {
    lua_pushinteger(L, RegisterValue(r, i));
    lua_setfield(L, -2, Names[i]);
  }
  return 1;
}

int CheckRegister(lua_State* L, int arg) {
  const char* name = luaL_checkstring(L, arg);
  int index = RegisterIndex(name);
  if (index < 0) luaL_argerror(L, arg, lua_pushfstring(L, "no register is named '%s'", name));
  return index;
}

int GetRegister(lua_State* L) {
  int index = CheckRegister(L, 1);
  RegisterSnapshot r{};
  Machine(L).GetRegisters(&r);
  lua_pushinteger(L, RegisterValue(r, index));
  return 1;
}

int SetRegister(lua_State* L) {
  int index = CheckRegister(L, 1);
  lua_Integer v = luaL_checkinteger(L, 2);
  if (v < -lua_Integer(0x80000000) || v > lua_Integer(0xFFFFFFFF)) luaL_argerror(L, 2, "value does not fit 32 bits");
  MainOnly(L, "set_register");
  RegisterSnapshot r{};
  Machine(L).GetRegisters(&r);
  uint32_t value = uint32_t(v);
  if (index < 8) r.d[index] = value;
  else if (index < 16) r.a[index - 8] = value;
  else if (index == 16) {
    if (value & 1) luaL_argerror(L, 2, "the PC must be even");
    r.pc = value;
  } else if (index == 17) {
    // A change of the supervisor bit swaps the stack pointers, as the CPU does.
    if (v > 0xFFFF) luaL_argerror(L, 2, "the status register has 16 bits");
    r.sr = uint16_t(value);
    r.t = (value >> 15) & 1;
    uint8_t s = (value >> 13) & 1;
    if (s != r.s) std::swap(r.a[7], r.other_sp);
    r.s = s;
    r.intmask = (value >> 8) & 7;
    r.x = (value >> 4) & 1;
    r.n = (value >> 3) & 1;
    r.z = (value >> 2) & 1;
    r.v = (value >> 1) & 1;
    r.c = value & 1;
  } else if ((index == 18) == bool(r.s)) {
    r.other_sp = value;  // the inactive one
  } else {
    r.a[7] = value;
  }
  Machine(L).SetRegisters(r);
  return 0;
}

// ---- Run control.
uint64_t CheckCount(lua_State* L, int arg) {
  lua_Integer n = luaL_checkinteger(L, arg);
  if (n < 0) luaL_argerror(L, arg, "a count cannot be negative");
  return uint64_t(n);
}

const char* RunFor(lua_State* L, uint64_t count, bool cycles) {
  const char* reason = Machine(L).Run(count, cycles);
  AfterRun(L);
  return reason;
}

bool Done(const char* reason) { return !std::strcmp(reason, "done"); }

int Run(lua_State* L) {
  uint64_t n = CheckCount(L, 1);
  MainOnly(L, "run");
  lua_pushstring(L, RunFor(L, n, false));
  return 1;
}

int RunCycles(lua_State* L) {
  uint64_t n = CheckCount(L, 1);
  MainOnly(L, "run_cycles");
  lua_pushstring(L, RunFor(L, n, true));
  return 1;
}

constexpr uint64_t CyclesPerMs = 16'580;  // the device clock's nominal 16.58 MHz
constexpr uint64_t FrameCycles = CyclesPerMs * 1000 / 60;

int RunMs(lua_State* L) {
  uint64_t n = CheckCount(L, 1);
  MainOnly(L, "run_ms");
  if (n > UINT64_MAX / CyclesPerMs) luaL_argerror(L, 1, "too long");
  lua_pushstring(L, RunFor(L, n * CyclesPerMs, true));
  return 1;
}

// run_until(condition [, limit in cycles]): the condition is asked before the run and after
// every frame (1/60 s of device time); "done" when it says true, "limit" when the limit
// passed first, else the reason the run stopped.
int RunUntil(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  uint64_t limit = lua_isnoneornil(L, 2) ? UINT64_MAX : CheckCount(L, 2);
  MainOnly(L, "run_until");
  uint64_t spent = 0;
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    bool met = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (met) {
      lua_pushstring(L, "done");
      return 1;
    }
    if (spent >= limit) {
      lua_pushstring(L, "limit");
      return 1;
    }
    uint64_t step = std::min(FrameCycles, limit - spent);
    const char* reason = RunFor(L, step, true);
    spent += step;
    if (!Done(reason)) {
      lua_pushstring(L, reason);
      return 1;
    }
  }
}

int Reset(lua_State* L) {
  MainOnly(L, "reset");
  Machine(L).Reset();
  return 0;
}

int Stop(lua_State* L) {
  Machine(L).StopRun();
  return 0;
}

int Exit(lua_State* L) {
  lua_Integer status = lua_isboolean(L, 1) ? (lua_toboolean(L, 1) ? 0 : 1) : luaL_optinteger(L, 1, 0);
  if (status < 0 || status > 255) luaL_argerror(L, 1, "status outside 0 to 255");
  Session& s = SessionOf(L);
  s.exit_asked = true;
  s.exit_status = int(status);
  if (s.hook_depth > 0) Machine(L).StopRun();
  RaiseExit(L);
}

int Clock(lua_State* L) {
  lua_pushinteger(L, lua_Integer(Machine(L).Clock()));
  return 1;
}

int Instructions(lua_State* L) {
  lua_pushinteger(L, lua_Integer(Machine(L).Instructions()));
  return 1;
}

int Fault(lua_State* L) {
  lua_pushstring(L, Machine(L).FaultText().c_str());
  if (!*lua_tostring(L, -1)) lua_pushnil(L);
  return 1;
}

// ---- Input.
int CheckCoordinate(lua_State* L, int arg, int limit) {
  lua_Integer v = luaL_checkinteger(L, arg);
  if (v < 0 || v >= limit) luaL_argerror(L, arg, lua_pushfstring(L, "outside 0 to %d", limit - 1));
  return int(v);
}
constexpr int PenWidth = 160, PenHeight = 220;

int Tap(lua_State* L) {
  int x = CheckCoordinate(L, 1, PenWidth), y = CheckCoordinate(L, 2, PenHeight);
  MainOnly(L, "tap");
  Machine(L).Pen(true, x, y);
  const char* reason = RunFor(L, PenHoldMs * CyclesPerMs, true);
  Machine(L).Pen(false, x, y);
  if (Done(reason)) reason = RunFor(L, PenHoldMs * CyclesPerMs, true);
  lua_pushstring(L, reason);
  return 1;
}

// stroke({x1, y1, x2, y2, ...}): the pen down at the first point, through the others, up at
// the last.
int Stroke(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Integer n = luaL_len(L, 1);
  if (n < 2 || n % 2) luaL_argerror(L, 1, "a list of x, y pairs, at least one");
  if (n > 20000) luaL_argerror(L, 1, "more than 10000 points");
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_geti(L, 1, i);
    CheckCoordinate(L, -1, i % 2 ? PenWidth : PenHeight);
    lua_pop(L, 1);
  }
  MainOnly(L, "stroke");
  auto point = [&](lua_Integer i, int* x, int* y) {
    lua_geti(L, 1, i);
    lua_geti(L, 1, i + 1);
    *x = int(lua_tointeger(L, -2));
    *y = int(lua_tointeger(L, -1));
    lua_pop(L, 2);
  };
  const char* reason = "done";
  int x = 0, y = 0;
  for (lua_Integer i = 1; i <= n; i += 2) {
    point(i, &x, &y);
    Machine(L).Pen(true, x, y);
    reason = RunFor(L, StrokeStepMs * CyclesPerMs, true);
    if (!Done(reason)) break;
  }
  Machine(L).Pen(false, x, y);
  if (Done(reason)) reason = RunFor(L, PenHoldMs * CyclesPerMs, true);
  lua_pushstring(L, reason);
  return 1;
}

int CheckButton(lua_State* L, int arg) {
  static const char* const Names[] = {"power", "up", "down", "app1", "app2", "app3", "app4", nullptr};
  if (lua_type(L, arg) == LUA_TNUMBER) {
    lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 0 || i > 6) luaL_argerror(L, arg, "button outside 0 to 6");
    return int(i);
  }
  return luaL_checkoption(L, arg, nullptr, Names);
}

int Press(lua_State* L) {
  Machine(L).Button(CheckButton(L, 1), true);
  return 0;
}

int Release(lua_State* L) {
  Machine(L).Button(CheckButton(L, 1), false);
  return 0;
}

// button(name): pressed for 100 ms of device time, then released.
int Button(lua_State* L) {
  int index = CheckButton(L, 1);
  MainOnly(L, "button");
  Machine(L).Button(index, true);
  const char* reason = RunFor(L, ButtonHoldMs * CyclesPerMs, true);
  Machine(L).Button(index, false);
  lua_pushstring(L, reason);
  return 1;
}

int HotSync(lua_State* L) {
  MainOnly(L, "hotsync");
  Machine(L).HotSync(true);
  const char* reason = RunFor(L, ButtonHoldMs * CyclesPerMs, true);
  Machine(L).HotSync(false);
  lua_pushstring(L, reason);
  return 1;
}

int Type(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  MainOnly(L, "type");
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).Type(text, error); });
  AfterRun(L);
  return 0;
}

int Install(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  MainOnly(L, "install");
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).Install(path, error); });
  AfterRun(L);
  return 0;
}

// ---- The screen.
void CheckFrame(lua_State* L, uint8_t frame[LcdFrameBytes], bool* shown) {
  *shown = Machine(L).ReadFrame(frame);
}

int Pixel(lua_State* L) {
  int x = CheckCoordinate(L, 1, LcdWidth), y = CheckCoordinate(L, 2, LcdHeight);
  uint8_t frame[LcdFrameBytes] = {};
  bool shown;
  CheckFrame(L, frame, &shown);
  lua_pushinteger(L, (frame[y * (LcdWidth / 8) + x / 8] >> (7 - x % 8)) & 1);
  return 1;
}

int Frame(lua_State* L) {
  uint8_t frame[LcdFrameBytes] = {};
  bool shown;
  CheckFrame(L, frame, &shown);
  lua_pushlstring(L, reinterpret_cast<const char*>(frame), LcdFrameBytes);
  return 1;
}

// The CRC-32 of the frame as 8 hexadecimal digits ("00000000" while no picture is shown),
// as the monkey tester's summary prints it.
int ScreenHash(lua_State* L) {
  uint8_t frame[LcdFrameBytes] = {};
  bool shown;
  CheckFrame(L, frame, &shown);
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, shown ? uint32_t(crc32(0, frame, LcdFrameBytes)) : 0u);
  lua_pushstring(L, text);
  return 1;
}

int SavePng(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  uint8_t frame[LcdFrameBytes] = {};
  bool shown;
  CheckFrame(L, frame, &shown);
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).SavePng(path, frame, error); });
  return 0;
}

// compare_png(path): true when the screen shows the picture, else false and the number of
// pixels that differ.
int ComparePng(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  uint8_t expected[LcdFrameBytes] = {};
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).LoadPng(path, expected, error); });
  uint8_t frame[LcdFrameBytes] = {};
  bool shown;
  CheckFrame(L, frame, &shown);
  int differ = 0;
  for (int i = 0; i < LcdFrameBytes; ++i) differ += std::popcount(unsigned(frame[i] ^ expected[i]));
  lua_pushboolean(L, differ == 0);
  lua_pushinteger(L, differ);
  return 2;
}

// ---- State.
int SaveState(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  MainOnly(L, "save_state");
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).SaveState(path, error); });
  return 0;
}

int LoadState(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  MainOnly(L, "load_state");
  CheckMachineCall(L, [&](std::string* error) { return Machine(L).LoadState(path, error); });
  return 0;
}

// ---- Hooks.
void AddHook(lua_State* L, const char* key, int function_arg, lua_Integer slot = 0) {
  luaL_checktype(L, function_arg, LUA_TFUNCTION);
  lua_getfield(L, LUA_REGISTRYINDEX, key);
  if (slot) {
    if (lua_geti(L, -1, slot) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_seti(L, -3, slot);
    }
    lua_remove(L, -2);
  }
  lua_pushvalue(L, function_arg);
  lua_seti(L, -2, luaL_len(L, -2) + 1);
  lua_pop(L, 1);
}

// on_trap(name, fn): name is a system trap's name, a prefix ending in "*" ("Dm*"), or the
// trap word as a number. fn(call) gets call.name, call.word, call.sp (the first stack
// argument's address) and call.pc (the trap word's address).
int OnTrap(lua_State* L) {
  luaL_checktype(L, 2, LUA_TFUNCTION);
  Session& s = SessionOf(L);
  int words[TrapNameSlots];
  int count = 0;
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_Integer w = luaL_checkinteger(L, 1);
    if (w < 0xA000 || w >= 0xA000 + TrapNameSlots) luaL_argerror(L, 1, "trap word outside 0xA000 to 0xA3FF");
    words[count++] = int(w);
  } else {
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    if (length > 0 && name[length - 1] == '*') {
      for (int k = 0; k < TrapNameSlots; ++k) {
        const char* n = TrapNameTable[k];
        if (n && *n && !std::strncmp(n, name, length - 1)) words[count++] = 0xA000 + k;
      }
      if (count == 0) {
        lua_pushlstring(L, name, length - 1);
        luaL_argerror(L, 1, lua_pushfstring(L, "no system trap name begins with '%s'", lua_tostring(L, -1)));
      }
    } else {
      int w = TrapWordOfName(name);
      if (w < 0) luaL_argerror(L, 1, lua_pushfstring(L, "no system trap is named '%s'", name));
      words[count++] = w;
    }
  }
  for (int i = 0; i < count; ++i) {
    AddHook(L, TrapHooksKey, 2, words[i]);
    s.trapped.set(size_t(words[i] - 0xA000));
  }
  s.machine->HooksChanged();
  lua_pushinteger(L, count);
  return 1;
}

int OnFrame(lua_State* L) {
  AddHook(L, FrameHooksKey, 1);
  ++SessionOf(L).frame_hooks;
  Machine(L).HooksChanged();
  return 0;
}

int OnSerial(lua_State* L) {
  AddHook(L, SerialHooksKey, 1);
  ++SessionOf(L).serial_hooks;
  Machine(L).HooksChanged();
  return 0;
}

int OnLaunch(lua_State* L) {
  AddHook(L, LaunchHooksKey, 1);
  ++SessionOf(L).launch_hooks;
  Machine(L).HooksChanged();
  return 0;
}

// on_address(address, fn): fn(address) when the PC reaches the address (an instruction's
// first word, in memory), before the instruction runs.
int OnAddress(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  if (a & 1) luaL_argerror(L, 1, "an instruction's address is even");
  CheckMapped(L, a, 2);
  Session& s = SessionOf(L);
  AddHook(L, AddressHooksKey, 2, lua_Integer(a));
  if (std::find(s.addresses.begin(), s.addresses.end(), a) == s.addresses.end()) s.addresses.push_back(a);
  s.machine->HooksChanged();
  return 0;
}

// on_write(address, length, fn), on_read(...), on_access(...): fn(hit) after an instruction
// of the device's own wrote (read, either) a byte of the range; hit.address is the first
// byte of the access inside the range, hit.write whether it wrote and hit.pc where the run
// goes on (the instruction after the one that made the access). The script's own reads and
// writes, instruction fetches and the display's reading of its frame are not seen.
template <WatchAccess Kind>
int OnMemory(lua_State* L) {
  const uint32_t a = CheckAddress(L, 1);
  const lua_Integer length = luaL_checkinteger(L, 2);
  luaL_checktype(L, 3, LUA_TFUNCTION);
  if (length < 1 || length > lua_Integer(MaxWatchLength))
    luaL_argerror(L, 2, lua_pushfstring(L, "length outside 1 to %d", int(MaxWatchLength)));
  if (uint64_t(a) + uint64_t(length) > 0x100000000ull) {
    char text[120];
    std::snprintf(text, sizeof text, "the range at 0x%08x of %d bytes runs past the end of the address space",
                  unsigned(a), int(length));
    luaL_error(L, "%s", text);
  }
  Session& s = SessionOf(L);
  const MemoryWatch range{a, uint32_t(length), Kind, WatchByScript};
  const bool known = std::any_of(s.ranges.begin(), s.ranges.end(), [&](const MemoryWatch& w) {
    return w.address == range.address && w.length == range.length && w.access == range.access;
  });
  if (!known && s.ranges.size() >= MaxWatchedRanges)
    luaL_error(L, "a script may watch at most %d ranges", int(MaxWatchedRanges));
  lua_getfield(L, LUA_REGISTRYINDEX, MemoryHooksKey);
  lua_createtable(L, 4, 0);
  lua_pushvalue(L, 3);
  lua_seti(L, -2, 1);
  lua_pushinteger(L, a);
  lua_seti(L, -2, 2);
  lua_pushinteger(L, length);
  lua_seti(L, -2, 3);
  lua_pushinteger(L, Kind);
  lua_seti(L, -2, 4);
  lua_seti(L, -2, luaL_len(L, -2) + 1);
  lua_pop(L, 1);
  if (!known) s.ranges.push_back(range);
  s.machine->HooksChanged();
  return 0;
}

// Reads the stack of the trap a hook runs in: stack_word(offset), stack_long(offset).
template <int Bytes>
int StackRead(lua_State* L) {
  lua_Integer offset = luaL_checkinteger(L, 1);
  if (offset < 0 || offset > 0xFFFF) luaL_argerror(L, 1, "offset outside 0 to 0xFFFF");
  RegisterSnapshot r{};
  Machine(L).GetRegisters(&r);
  uint32_t a = r.a[7] + uint32_t(offset);
  CheckMapped(L, a, Bytes);
  lua_pushinteger(L, Machine(L).Read(a, Bytes));
  return 1;
}

// read_string(address [, longest]): the zero-ended string there (at most `longest` bytes,
// 256 by default).
int ReadString(lua_State* L) {
  uint32_t a = CheckAddress(L, 1);
  lua_Integer longest = luaL_optinteger(L, 2, 256);
  if (longest < 0 || longest > MaxByteString) luaL_argerror(L, 2, "length outside 0 to 16 MB");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (lua_Integer i = 0; i < longest; ++i) {
    uint32_t at = a + uint32_t(i);
    if (at < a) break;
    CheckMapped(L, at, 1);
    char c = char(Machine(L).Read(at, 1));
    if (!c) break;
    luaL_addchar(&b, c);
  }
  luaL_pushresult(&b);
  return 1;
}

int TrapName(lua_State* L) {
  lua_Integer w = luaL_checkinteger(L, 1);
  const char* name = (w >= 0xA000 && w < 0xA000 + TrapNameSlots) ? TrapNameTable[w - 0xA000] : nullptr;
  if (name && *name) lua_pushstring(L, name);
  else lua_pushnil(L);
  return 1;
}

int OsExit(lua_State* L) { return Exit(L); }

const luaL_Reg Functions[] = {
    {"read8", Read<1>},        {"read16", Read<2>},          {"read32", Read<4>},
    {"write8", Write<1>},      {"write16", Write<2>},        {"write32", Write<4>},
    {"read_bytes", ReadBytes}, {"write_bytes", WriteBytes},  {"read_string", ReadString},
    {"registers", Registers},  {"register", GetRegister},    {"set_register", SetRegister},
    {"run", Run},              {"run_cycles", RunCycles},    {"run_ms", RunMs},
    {"run_until", RunUntil},   {"reset", Reset},             {"stop", Stop},
    {"pause", Stop},           {"exit", Exit},               {"clock", Clock},
    {"instructions", Instructions}, {"fault", Fault},
    {"tap", Tap},              {"stroke", Stroke},           {"press", Press},
    {"release", Release},      {"button", Button},           {"hotsync", HotSync},
    {"type", Type},            {"install", Install},
    {"pixel", Pixel},          {"frame", Frame},             {"screen_hash", ScreenHash},
    {"save_png", SavePng},     {"compare_png", ComparePng},
    {"save_state", SaveState}, {"load_state", LoadState},
    {"on_trap", OnTrap},       {"on_frame", OnFrame},        {"on_serial", OnSerial},
    {"on_launch", OnLaunch},   {"on_address", OnAddress},
    {"on_write", OnMemory<WatchWrites>}, {"on_read", OnMemory<WatchReads>}, {"on_access", OnMemory<WatchAccesses>},
      {"stack_word", StackRead<2>}, {"stack_long", StackRead<4>},
    {"trap_name", TrapName},
    {nullptr, nullptr}};

int OpenModule(lua_State* L) {
  luaL_newlib(L, Functions);
  return 1;
}

// Calls the function on the stack's top with `args` arguments below it as a hook: an
// error or an exit is kept for the runner; true when the hook asked to stop.
bool CallHook(lua_State* L, int args) {
  Session& s = SessionOf(L);
  ++s.hook_depth;
  int status = lua_pcall(L, args, 1, 0);
  --s.hook_depth;
  bool stop = false;
  if (status == LUA_OK) {
    stop = lua_toboolean(L, -1);
  } else if (lua_touserdata(L, -1) != &ExitMarker && !s.exit_asked) {
    const char* message = lua_tostring(L, -1);
    s.hook_failed = true;
    s.hook_error = message ? message : "error object is not a string";
    if (s.interrupt.load()) s.hook_error = "interrupted";
  }
  lua_pop(L, 1);
  if (s.exit_asked || s.hook_failed) stop = true;
  if (stop) s.machine->StopRun();
  return stop;
}

// Calls every function of the list at the stack's top; the arguments are pushed by `push`.
template <typename Push>
bool CallList(lua_State* L, Push push) {
  bool stop = false;
  lua_Integer n = luaL_len(L, -1);
  for (lua_Integer i = 1; i <= n && !SessionOf(L).exit_asked && !SessionOf(L).hook_failed; ++i) {
    lua_geti(L, -1, i);
    stop |= CallHook(L, push());
  }
  lua_pop(L, 1);
  return stop;
}

// The memory hooks for one access (address, write, pc on the stack); returns whether one
// asked to stop.
int DispatchMemoryHit(lua_State* L) {
  Session& s = SessionOf(L);
  const lua_Integer address = lua_tointeger(L, 1), pc = lua_tointeger(L, 3);
  const bool write = lua_toboolean(L, 2);
  const int kind = write ? WatchWrites : WatchReads;
  bool stop = false;
  lua_getfield(L, LUA_REGISTRYINDEX, MemoryHooksKey);
  // Hooks added by a hook wait for the next access.
  const lua_Integer n = luaL_len(L, -1);
  for (lua_Integer i = 1; i <= n && !s.exit_asked && !s.hook_failed; ++i) {
    lua_geti(L, -1, i);
    lua_geti(L, -1, 2);
    lua_geti(L, -2, 3);
    lua_geti(L, -3, 4);
    const lua_Integer from = lua_tointeger(L, -3), length = lua_tointeger(L, -2);
    const lua_Integer access = lua_tointeger(L, -1);
    lua_pop(L, 3);
    if (!(access & kind) || address < from || address >= from + length) {
      lua_pop(L, 1);
      continue;
    }
    lua_geti(L, -1, 1);
    lua_remove(L, -2);
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, address);
    lua_setfield(L, -2, "address");
    lua_pushboolean(L, write);
    lua_setfield(L, -2, "write");
    lua_pushinteger(L, pc);
    lua_setfield(L, -2, "pc");
    stop |= CallHook(L, 1);
  }
  lua_pushboolean(L, stop);
  return 1;
}

ScriptOutcome Outcome(lua_State* L, int status) {
  Session& s = SessionOf(L);
  ScriptOutcome out;
  if (status == LUA_OK && !s.exit_asked && !s.hook_failed) return out;
  if (s.hook_failed) {
    out.end = s.hook_error == "interrupted" ? ScriptEnd::Interrupted : ScriptEnd::Error;
    out.status = 1;
    out.message = s.hook_error;
  } else if (s.exit_asked) {
    out.end = ScriptEnd::Exit;
    out.status = s.exit_status;
  } else {
    const char* message = lua_tostring(L, -1);
    out.message = message ? message : "error object is not a string";
    out.end = s.interrupt.load() ? ScriptEnd::Interrupted : ScriptEnd::Error;
    out.status = 1;
  }
  return out;
}

// The message handler of the main part: the error with a traceback.
int WithTraceback(lua_State* L) {
  if (lua_touserdata(L, 1) == &ExitMarker) return 1;
  const char* message = lua_tostring(L, 1);
  luaL_traceback(L, L, message ? message : "error object is not a string", 1);
  return 1;
}

ScriptOutcome RunLoaded(lua_State* L, int load_status) {
  if (load_status != LUA_OK) {
    ScriptOutcome out;
    out.end = ScriptEnd::Error;
    out.status = 1;
    const char* message = lua_tostring(L, -1);
    out.message = message ? message : "cannot load the script";
    lua_pop(L, 1);
    return out;
  }
  lua_pushcfunction(L, WithTraceback);
  lua_insert(L, -2);
  int status = lua_pcall(L, 0, 0, -2);
  ScriptOutcome out = Outcome(L, status);
  lua_settop(L, 0);
  return out;
}

}  // namespace

int TrapWordOfName(const std::string& name) {
  for (int k = 0; k < TrapNameSlots; ++k)
    if (TrapNameTable[k] && name == TrapNameTable[k]) return 0xA000 + k;
  return -1;
}

lua_State* OpenScriptState(ScriptMachine* machine, const std::vector<std::string>& args,
                           const ScriptLimits& limits) {
  Session* s = new Session;
  s->machine = machine;
  s->limits = limits;
  lua_State* L = lua_newstate(Allocate, s);
  if (!L) {
    delete s;
    return nullptr;
  }
  lua_sethook(L, CountHook, LUA_MASKCOUNT, StepsPerCheck);
  if (limits.host_libraries) {
    luaL_openlibs(L);
    // os.exit would end the process without saving the device's RAM: it ends the script.
    lua_getglobal(L, "os");
    lua_pushcfunction(L, OsExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
  } else {
    const luaL_Reg safe[] = {{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table},
                             {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                             {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine}};
    for (const luaL_Reg& lib : safe) {
      luaL_requiref(L, lib.name, lib.func, 1);
      lua_pop(L, 1);
    }
    for (const char* name : {"dofile", "loadfile", "print"}) {
      lua_pushnil(L);
      lua_setglobal(L, name);
    }
  }
  for (const char* key : {TrapHooksKey, FrameHooksKey, SerialHooksKey, LaunchHooksKey, AddressHooksKey,
                          MemoryHooksKey}) {
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
  }
  luaL_requiref(L, "tandemo", OpenModule, 1);
  lua_createtable(L, int(args.size()), 0);
  for (size_t i = 0; i < args.size(); ++i) {
    lua_pushstring(L, args[i].c_str());
    lua_seti(L, -2, lua_Integer(i + 1));
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "arg");
  lua_setfield(L, -2, "args");
  lua_pop(L, 1);
  return L;
}

void CloseScriptState(lua_State* L) {
  if (!L) return;
  Session* s = &SessionOf(L);
  lua_close(L);
  delete s;
}

ScriptOutcome RunScriptFile(lua_State* L, const std::string& path) {
  return RunLoaded(L, luaL_loadfilex(L, path.c_str(), "t"));
}

ScriptOutcome RunScriptText(lua_State* L, const std::string& text, const std::string& name) {
  return RunLoaded(L, luaL_loadbufferx(L, text.data(), text.size(), ("=" + name).c_str(), "t"));
}

void InterruptScript(lua_State* L) { SessionOf(L).interrupt.store(true); }
bool ScriptInterrupted(lua_State* L) { return SessionOf(L).interrupt.load(); }

ScriptOutcome HookOutcome(lua_State* L) { return Outcome(L, LUA_OK); }

bool HasTrapHooks(lua_State* L) { return SessionOf(L).trapped.any(); }
bool TrapHooked(lua_State* L, uint16_t word) {
  return word >= 0xA000 && word < 0xA000 + TrapNameSlots && SessionOf(L).trapped.test(word - 0xA000u);
}
bool HasFrameHooks(lua_State* L) { return SessionOf(L).frame_hooks > 0; }
bool HasSerialHooks(lua_State* L) { return SessionOf(L).serial_hooks > 0; }
bool HasLaunchHooks(lua_State* L) { return SessionOf(L).launch_hooks > 0; }

bool CallTrapHooks(lua_State* L, uint16_t word, uint32_t stack_pointer, uint32_t pc) {
  if (!TrapHooked(L, word)) return false;
  lua_getfield(L, LUA_REGISTRYINDEX, TrapHooksKey);
  lua_geti(L, -1, word);
  lua_remove(L, -2);
  const char* name = TrapNameTable[word - 0xA000];
  return CallList(L, [&] {
    lua_createtable(L, 0, 4);
    lua_pushstring(L, name ? name : "");
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, word);
    lua_setfield(L, -2, "word");
    lua_pushinteger(L, stack_pointer);
    lua_setfield(L, -2, "sp");
    lua_pushinteger(L, pc);
    lua_setfield(L, -2, "pc");
    return 1;
  });
}

bool CallFrameHooks(lua_State* L, uint64_t frame_number) {
  lua_getfield(L, LUA_REGISTRYINDEX, FrameHooksKey);
  return CallList(L, [&] {
    lua_pushinteger(L, lua_Integer(frame_number));
    return 1;
  });
}

bool CallSerialHooks(lua_State* L, uint8_t byte) {
  lua_getfield(L, LUA_REGISTRYINDEX, SerialHooksKey);
  return CallList(L, [&] {
    lua_pushinteger(L, byte);
    return 1;
  });
}

bool CallLaunchHooks(lua_State* L, const std::string& name) {
  lua_getfield(L, LUA_REGISTRYINDEX, LaunchHooksKey);
  return CallList(L, [&] {
    lua_pushlstring(L, name.data(), name.size());
    return 1;
  });
}

std::vector<uint32_t> HookedAddresses(lua_State* L) { return SessionOf(L).addresses; }

bool CallAddressHooks(lua_State* L, uint32_t address) {
  lua_getfield(L, LUA_REGISTRYINDEX, AddressHooksKey);
  if (lua_geti(L, -1, lua_Integer(address)) != LUA_TTABLE) {
    lua_pop(L, 2);
    return false;
  }
  lua_remove(L, -2);
  return CallList(L, [&] {
    lua_pushinteger(L, address);
    return 1;
  });
}

std::vector<MemoryWatch> HookedRanges(lua_State* L) { return SessionOf(L).ranges; }

bool CallMemoryHooks(lua_State* L, uint32_t address, bool write, uint32_t pc) {
  // Building the hit's table may run out of the interpreter's memory: in a protected call.
  Session& s = SessionOf(L);
  lua_pushcfunction(L, DispatchMemoryHit);
  lua_pushinteger(L, address);
  lua_pushboolean(L, write);
  lua_pushinteger(L, pc);
  const int status = lua_pcall(L, 3, 1, 0);
  bool stop = status == LUA_OK && lua_toboolean(L, -1);
  if (status != LUA_OK && !s.exit_asked && !s.hook_failed) {
    const char* message = lua_tostring(L, -1);
    s.hook_failed = true;
    s.hook_error = message ? message : "error object is not a string";
  }
  lua_pop(L, 1);
  if (status != LUA_OK || s.exit_asked || s.hook_failed) {
    stop = true;
    s.machine->StopRun();
  }
  return stop;
}
