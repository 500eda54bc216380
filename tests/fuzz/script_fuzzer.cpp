// libFuzzer target: any bytes as a Lua script against the `tandemo` module, on a simulated
// machine (64 KB of RAM, runs that only count), in an interpreter with the sanity bounds of
// memory and steps and without the host's io and os. After the main part every hook the
// script set is called once. Nothing may crash, leak or read outside the machine.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/script_api.h"

namespace {

constexpr uint32_t RamAt = 0x10000000;
constexpr uint32_t RamSize = 0x10000;

class FuzzMachine : public ScriptMachine {
 public:
  uint8_t ram[RamSize] = {};
  RegisterSnapshot regs{};
  uint64_t clock = 0;

  bool Mapped(uint32_t a, uint32_t bytes) override {
    return a >= RamAt && uint64_t(a) + bytes <= uint64_t(RamAt) + RamSize;
  }
  uint32_t Read(uint32_t a, int bytes) override {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | ram[a - RamAt + uint32_t(i)];
    return v;
  }
  void Write(uint32_t a, int bytes, uint32_t v) override {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) ram[a - RamAt + uint32_t(i)] = uint8_t(v);
  }
  void GetRegisters(RegisterSnapshot* out) override { *out = regs; }
  void SetRegisters(const RegisterSnapshot& in) override { regs = in; }
  bool ReadFrame(uint8_t frame[LcdFrameBytes]) override {
    std::memcpy(frame, ram, LcdFrameBytes);
    return true;
  }
  uint64_t Clock() override { return clock; }
  uint64_t Instructions() override { return clock; }
  const char* Run(uint64_t count, bool) override {
    clock += count;
    return "done";
  }
  std::string FaultText() override { return ""; }
  void Reset() override {}
  void Pen(bool, int, int) override {}
  void Button(int, bool) override {}
  void HotSync(bool) override {}
  bool Type(const std::string&, std::string*) override { return true; }
  bool Install(const std::string&, std::string* error) override {
    *error = "no installations here";
    return false;
  }
  bool SaveState(const std::string&, std::string* error) override {
    *error = "no files here";
    return false;
  }
  bool LoadState(const std::string&, std::string* error) override {
    *error = "no files here";
    return false;
  }
  bool SavePng(const std::string&, const uint8_t*, std::string* error) override {
    *error = "no files here";
    return false;
  }
  bool LoadPng(const std::string&, uint8_t*, std::string* error) override {
    *error = "no files here";
    return false;
  }
  void StopRun() override {}
  void HooksChanged() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine machine;
  ScriptLimits limits;
  limits.memory_bytes = 64 << 20;
  limits.steps = 2'000'000;
  limits.host_libraries = false;
  lua_State* L = OpenScriptState(&machine, {"fuzz"}, limits);
  if (!L) return 0;
  RunScriptText(L, std::string(reinterpret_cast<const char*>(data), size), "fuzz.lua");
  for (uint16_t word = 0xA000; word < 0xA400; ++word)
    if (TrapHooked(L, word)) CallTrapHooks(L, word, RamAt + 0x100, RamAt);
  if (HasFrameHooks(L)) CallFrameHooks(L, 1);
  if (HasSerialHooks(L)) CallSerialHooks(L, 0x55);
  if (HasLaunchHooks(L)) CallLaunchHooks(L, "Hello");
  for (const MemoryWatch& w : HookedRanges(L)) {
    CallMemoryHooks(L, w.address, true, RamAt);
    CallMemoryHooks(L, w.address + w.length - 1, false, RamAt + 2);
  }
  CloseScriptState(L);
  return 0;
}
