// The `tandemo` Lua module against a simulated machine, with the real Lua interpreter:
// misuse gives Lua errors, memory and registers go through the machine, hooks are called
// with their arguments and can stop the run or end the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "control/script_api.h"

namespace {

constexpr uint32_t RamAt = 0x10000000;
constexpr uint32_t RamSize = 0x10000;

// 64 KB of RAM at RamAt and nothing else; runs only count.
class SimulatedMachine : public ScriptMachine {
 public:
  // Starts out zeroed; the memory test relies on this when it expects a zero in the last byte,
  // which nothing has written.
  uint8_t ram[RamSize] = {};
  RegisterSnapshot regs{};
  uint64_t clock = 0;
  int stops = 0, runs = 0, hook_changes = 0;
  // Input calls and resets in the order they arrive, so that a test can compare a whole sequence
  // at once.
  std::vector<std::string> log;

  bool Mapped(uint32_t a, uint32_t bytes) override {
    // The end is computed in 64 bits because a 32-bit sum would wrap: 2 bytes at 0xFFFFFFFF would
    // end at 1 and pass. Four bytes at 0x1000FFFE end at 0x10010002, past the limit of 0x10010000,
    // and are refused.
    return a >= RamAt && uint64_t(a) + bytes <= uint64_t(RamAt) + RamSize;
  }
  uint32_t Read(uint32_t a, int bytes) override {
    uint32_t v = 0;
    // The lowest address gives the highest byte: 0x56 then 0x78 reads as 0x5678. Neither this nor
    // Write checks bounds, so the range must have passed Mapped first.
    for (int i = 0; i < bytes; ++i) v = v << 8 | ram[a - RamAt + uint32_t(i)];
    return v;
  }
  void Write(uint32_t a, int bytes, uint32_t v) override {
    // Goes from the last byte back, taking the low eight bits each time: 0x12345678 in 4 bytes
    // puts 0x78 at offset 3 and 0x12 at offset 0. Bits above the given size are dropped.
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) ram[a - RamAt + uint32_t(i)] = uint8_t(v);
  }
  void GetRegisters(RegisterSnapshot* out) override { *out = regs; }
  void SetRegisters(const RegisterSnapshot& in) override { regs = in; }
  bool ReadFrame(uint8_t frame[LcdFrameBytes]) override {
    std::memset(frame, 0, LcdFrameBytes);
    frame[0] = 0x80;  // the top left pixel is dark
    return true;
  }
  uint64_t Clock() override { return clock; }
  // The same counter as Clock, so one instruction takes exactly one clock tick on this machine.
  uint64_t Instructions() override { return clock; }
  // Only moves the clock on, whatever unit the count is in, and reports a normal end. No hook can
  // fire from here.
  const char* Run(uint64_t count, bool) override {
    ++runs;
    clock += count;
    return "done";
  }
  std::string FaultText() override { return ""; }
  void Reset() override { log.push_back("reset"); }
  void Pen(bool down, int x, int y) override {
    log.push_back(std::string("pen ") + (down ? "down " : "up ") + std::to_string(x) + "," + std::to_string(y));
  }
  void Button(int index, bool down) override {
    log.push_back("button " + std::to_string(index) + (down ? " down" : " up"));
  }
  void HotSync(bool) override {}
  bool Type(const std::string& text, std::string*) override {
    log.push_back("type " + text);
    return true;
  }
  // Fails with the path in its text, so that a test can see both the argument arriving and the
  // error text coming back out through Lua.
  bool Install(const std::string& path, std::string* error) override {
    *error = "cannot read " + path;
    return false;
  }
  bool SaveState(const std::string&, std::string*) override { return true; }
  bool LoadState(const std::string&, std::string*) override { return true; }
  bool SavePng(const std::string&, const uint8_t*, std::string* error) override {
    *error = "no pictures here";
    return false;
  }
  // Hands back an all-clear picture without looking at the path. Against ReadFrame's single dark
  // pixel, a comparison must find exactly one difference.
  bool LoadPng(const std::string&, uint8_t frame[LcdFrameBytes], std::string*) override {
    std::memset(frame, 0, LcdFrameBytes);
    return true;
  }
  void StopRun() override { ++stops; }
  void HooksChanged() override { ++hook_changes; }
};

class ScriptApi : public ::testing::Test {
 protected:
  void SetUp() override {
    L = OpenScriptState(&machine, {"first", "second"});
    // A fatal failure here keeps the test body from running with a null state.
    ASSERT_NE(L, nullptr);
  }
  // Closes whichever state L holds at the end, so a test that replaces L must close the earlier
  // state itself.
  void TearDown() override { CloseScriptState(L); }
  ScriptOutcome Run(const std::string& text) { return RunScriptText(L, text, "test.lua"); }

  SimulatedMachine machine;
  lua_State* L = nullptr;
};

TEST_F(ScriptApi, MisuseIsALuaErrorWithTheScriptsLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  // The cases share one Lua state, so what one registers is still there for the next. The loop
  // from 0 to 256 makes 257 different ranges: the first 256 are accepted and stay, and the last
  // one raises the error. Cases that add watches therefore have to come before it.
  const Case cases[] = {
      {"tandemo.read8('x')", "number expected"},
      {"tandemo.read8(nil)", "number expected"},
      {"tandemo.read8(1.5)", "number has no integer representation"},
      {"tandemo.read16(0x20000000)", "no memory at device address 0x20000000"},
      {"tandemo.read32(-4)", "address outside 0 to 0xFFFFFFFF"},
      {"tandemo.read32(0x100000000)", "address outside 0 to 0xFFFFFFFF"},
      {"tandemo.read32(0x1000FFFE)", "no memory at device address 0x1000fffe"},
      {"tandemo.write8(0x10000000, 256)", "value does not fit the size"},
      {"tandemo.write16(0x10000000, -40000)", "value does not fit the size"},
      {"tandemo.write32(0x10000000, {})", "number expected"},
      {"tandemo.read_bytes(0x10000000, 0x10001)", "no memory at device address"},
      {"tandemo.read_bytes(0x10000000, 1 << 40)", "length outside 0 to 16 MB"},
      {"tandemo.read_bytes(0x10000000, -1)", "length outside 0 to 16 MB"},
      {"tandemo.read_bytes(0xFFFFFFFF, 2)", "runs past the end of the address space"},
      {"tandemo.write_bytes(0x1000FFFF, 'ab')", "no memory at device address"},
      {"tandemo.write_bytes(0x10000000)", "string expected"},
      {"tandemo.register('d8')", "no register is named 'd8'"},
      {"tandemo.set_register('pc', 0x10000001)", "the PC must be even"},
      {"tandemo.set_register('sr', 0x10000)", "the status register has 16 bits"},
      {"tandemo.set_register('d0', 1 << 33)", "value does not fit 32 bits"},
      {"tandemo.run(-1)", "a count cannot be negative"},
      {"tandemo.run('many')", "number expected"},
      {"tandemo.run_until(5)", "function expected"},
      {"tandemo.tap(160, 0)", "outside 0 to 159"},
      {"tandemo.tap(0, 220)", "outside 0 to 219"},
      {"tandemo.stroke({1, 2, 3})", "a list of x, y pairs"},
      {"tandemo.stroke({1, 'a'})", "number expected"},
      {"tandemo.press('app9')", "invalid option 'app9'"},
      {"tandemo.press(7)", "button outside 0 to 6"},
      {"tandemo.pixel(0, 160)", "outside 0 to 159"},
      {"tandemo.install('missing.prc')", "cannot read missing.prc"},
      {"tandemo.save_png('x.png')", "no pictures here"},
      {"tandemo.on_trap('NoSuchTrap', print)", "no system trap is named 'NoSuchTrap'"},
      {"tandemo.on_trap('Zz*', print)", "no system trap name begins with 'Zz'"},
      {"tandemo.on_trap(0x9FFF, print)", "trap word outside 0xA000 to 0xA3FF"},
      {"tandemo.on_trap('DmWrite', 'print')", "function expected"},
      {"tandemo.on_frame(42)", "function expected"},
      {"tandemo.on_address(0x10000001, print)", "an instruction's address is even"},
      {"tandemo.on_address(0x20000000, print)", "no memory at device address 0x20000000"},
      {"tandemo.on_write(0x10000000, 0, print)", "length outside 1 to 65536"},
      {"tandemo.on_read(0x10000000, 0x10001, print)", "length outside 1 to 65536"},
      {"tandemo.on_access(0x10000000, -1, print)", "length outside 1 to 65536"},
      {"tandemo.on_write(0xFFFFFF00, 0x101, print)", "runs past the end of the address space"},
      {"tandemo.on_write(0x100000000, 1, print)", "address outside 0 to 0xFFFFFFFF"},
      {"tandemo.on_write('low', 4, print)", "number expected"},
      {"tandemo.on_read(0x10000000, 4)", "function expected"},
      {"tandemo.on_access(0x10000000, 2.5, print)", "number has no integer representation"},
      {"for i = 0, 256 do tandemo.on_write(0x10000000 + i, 1, print) end", "at most 256 ranges"},
      {"tandemo.exit(256)", "status outside 0 to 255"},
      {"tandemo.stack_long(-1)", "offset outside 0 to 0xFFFF"},
      {"error('plain')", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptOutcome out = Run(std::string("\n") + c.script);
    EXPECT_EQ(out.end, ScriptEnd::Error);
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.message.find(c.message), std::string::npos) << out.message;
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(out.message.rfind("test.lua:2:", 0), 0u) << out.message;
  }
}

TEST_F(ScriptApi, MemoryGoesThroughTheMachineBigEndian) {
  // Reading 16 bits at offset 0x12 must give the low half of the long written at 0x10. The text
  // with a zero inside tells the two readers apart: read_bytes returns all 8 bytes, read_string
  // stops after "Hi".
  ScriptOutcome out = Run(R"(
    local t = tandemo
    t.write32(0x10000010, 0x12345678)
    assert(t.read8(0x10000010) == 0x12 and t.read16(0x10000012) == 0x5678)
    t.write16(0x10000020, -1)
    assert(t.read16(0x10000020) == 0xFFFF)
    t.write_bytes(0x10000030, "Hi\0there")
    assert(t.read_bytes(0x10000030, 8) == "Hi\0there")
    assert(t.read_string(0x10000030) == "Hi")
    assert(t.read_bytes(0x1000FFFF, 1) == "\0" and t.read_bytes(0x10000000, 0) == "")
  )");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;
  // Looks at the array itself, because a script that both writes and reads would not notice a byte
  // order that was wrong in both directions.
  EXPECT_EQ(machine.ram[0x10], 0x12);
  EXPECT_EQ(machine.ram[0x13], 0x78);
}

TEST_F(ScriptApi, RegistersReadAndWriteTheStackPointersAsTheCpuKeepsThem) {
  machine.regs.s = 1;
  // a[7] holds the stack pointer in use and other_sp the idle one, so which is which depends on
  // the S bit.
  machine.regs.a[7] = 0x1000;     // the supervisor stack, active
  machine.regs.other_sp = 0x2000;  // the user stack
  ScriptOutcome out = Run(R"(
    local t = tandemo
    assert(t.register('ssp') == 0x1000 and t.register('usp') == 0x2000 and t.register('sp') == 0x1000)
    t.set_register('d3', -1)
    t.set_register('usp', 0x2222)
    t.set_register('sr', 0x0004)   -- user mode: the stacks swap
    local r = t.registers()
    assert(r.d3 == 0xFFFFFFFF and r.a7 == 0x2222 and r.ssp == 0x1000 and r.usp == 0x2222)
  )");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;
  // Status 0x0004 has S (0x2000) clear and Z (0x0004) set. Leaving supervisor mode swaps the
  // pointers: the 0x2222 written to the idle user stack moves into a[7], and 0x1000 moves out to
  // other_sp.
  EXPECT_EQ(machine.regs.s, 0);
  EXPECT_EQ(machine.regs.z, 1);
  EXPECT_EQ(machine.regs.a[7], 0x2222u);
  EXPECT_EQ(machine.regs.other_sp, 0x1000u);
}

TEST_F(ScriptApi, ArgumentsExitAndTheScreen) {
  // The frame has 160 x 160 pixels at one bit each, which is 3200 bytes. The error after the exit
  // would change the outcome if the script ran on past it.
  ScriptOutcome out = Run(R"(
    assert(tandemo.args[1] == 'first' and arg[2] == 'second')
    assert(tandemo.pixel(0, 0) == 1 and tandemo.pixel(1, 0) == 0)
    assert(#tandemo.frame() == 3200)
    assert(#tandemo.screen_hash() == 8)
    local same, differ = tandemo.compare_png('x.png')
    assert(not same and differ == 1)
    tandemo.exit(7)
    error('not reached')
  )");
  EXPECT_EQ(out.end, ScriptEnd::Exit);
  EXPECT_EQ(out.status, 7);
}

TEST_F(ScriptApi, AnExitIsNotSwallowedByPcallNorIsOsExit) {
  // An exit that pcall could catch would let the script go on through the loop and reach the
  // error, which would end it with Error instead of Exit.
  ScriptOutcome out = Run("pcall(tandemo.exit, 4) for i = 1, 1e6 do end error('not reached')");
  EXPECT_EQ(out.end, ScriptEnd::Exit);
  EXPECT_EQ(out.status, 4);
  // The second half needs a fresh state, so that the exit already asked for cannot pass for the
  // one from os.exit.
  CloseScriptState(L);
  L = OpenScriptState(&machine, {});
  out = Run("os.exit(true)");
  EXPECT_EQ(out.end, ScriptEnd::Exit);
  EXPECT_EQ(out.status, 0);
}

TEST_F(ScriptApi, InputHoldsThePenAndButtonsForDeviceTime) {
  ScriptOutcome out = Run("tandemo.tap(10, 170) tandemo.button('app2') tandemo.type('abc')");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;
  const std::vector<std::string> expected = {"pen down 10,170", "pen up 10,170", "button 4 down",
                                             "button 4 up", "type abc"};
  // The log shows the order of presses and releases but not their times; the clock check below
  // shows that device time was run as well.
  EXPECT_EQ(machine.log, expected);
  EXPECT_GT(machine.clock, 0u);
}

TEST_F(ScriptApi, TrapHooksGetTheCallAndCanStopOrEnd) {
  // on_trap returns how many traps it hooked: 1 for a full name, more than 50 for the Dm prefix.
  // DmWrite ends up with two hooks, its own and the prefix one.
  ScriptOutcome out = Run(R"(
    seen = {}
    assert(tandemo.on_trap('DmWrite', function(call)
      seen[#seen + 1] = call.name .. string.format(' %x %x', call.sp, call.pc)
    end) == 1)
    assert(tandemo.on_trap('Dm*', function(call) return call.word == 0xA045 end) > 50)
    tandemo.on_trap(0xA0AD, function() tandemo.exit(9) end)
  )");
  ASSERT_EQ(out.end, ScriptEnd::Finished) << out.message;
  EXPECT_GT(machine.hook_changes, 0);
  EXPECT_TRUE(TrapHooked(L, 0xA076));
  EXPECT_FALSE(TrapHooked(L, 0xA000));
  // Neither hook asks for a stop: the first returns nothing and the prefix hook returns false,
  // because the word is not 0xA045.
  EXPECT_FALSE(CallTrapHooks(L, 0xA076, 0x10001000, 0x10C00002));  // DmWrite
  EXPECT_TRUE(CallTrapHooks(L, 0xA045, 0, 0));                     // DmFindDatabase
  // Exactly one stop after two calls proves that the DmWrite call did not ask for one. A hook's
  // stop ends only the device run, so the script's outcome is still Finished.
  EXPECT_EQ(machine.stops, 1);
  EXPECT_EQ(HookOutcome(L).end, ScriptEnd::Finished);
  EXPECT_TRUE(CallTrapHooks(L, 0xA0AD, 0, 0));  // SysFatalAlert
  ScriptOutcome ended = HookOutcome(L);
  EXPECT_EQ(ended.end, ScriptEnd::Exit);
  EXPECT_EQ(ended.status, 9);
  out = Run("return seen[1]");
  EXPECT_EQ(out.end, ScriptEnd::Exit);  // the exit a hook asked for stays
}

TEST_F(ScriptApi, AHooksErrorEndsTheRunAndMainOnlyCallsAreRefusedInHooks) {
  // Registering the hook succeeds; the refusal comes only when the hook is called and tries to run
  // the device from inside a run.
  ScriptOutcome out = Run(R"(
    tandemo.on_frame(function(n) tandemo.run(10) end)
  )");
  ASSERT_EQ(out.end, ScriptEnd::Finished) << out.message;
  EXPECT_TRUE(HasFrameHooks(L));
  EXPECT_TRUE(CallFrameHooks(L, 1));
  ScriptOutcome ended = HookOutcome(L);
  EXPECT_EQ(ended.end, ScriptEnd::Error);
  EXPECT_NE(ended.message.find("tandemo.run cannot be called from a hook"), std::string::npos)
      << ended.message;
  EXPECT_NE(ended.message.find("test.lua:2:"), std::string::npos) << ended.message;
}

TEST_F(ScriptApi, SerialAndLaunchHooksGetTheirValues) {
  ScriptOutcome out = Run(R"(
    bytes, names = {}, {}
    tandemo.on_serial(function(b) bytes[#bytes + 1] = b end)
    tandemo.on_launch(function(name) names[#names + 1] = name return name == 'Hello' end)
  )");
  ASSERT_EQ(out.end, ScriptEnd::Finished) << out.message;
  // This hook returns nothing, which counts as no wish to stop. The launch hook returns a
  // comparison, so only "Hello" stops the run.
  EXPECT_FALSE(CallSerialHooks(L, 0x41));
  EXPECT_FALSE(CallLaunchHooks(L, "Memo"));
  EXPECT_TRUE(CallLaunchHooks(L, "Hello"));
  out = Run("assert(bytes[1] == 0x41 and names[1] == 'Memo' and names[2] == 'Hello')");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;
}

TEST_F(ScriptApi, MemoryHooksWatchTheirRangesAndKindsAndCanStopOrEnd) {
  // The names seen and the hooks outlive this script; note is local but stays alive inside the
  // functions it made. A hook asks for a stop only at 0x10000103, the last byte of the 4-byte
  // range.
  ScriptOutcome out = Run(R"(
    seen = {}
    local function note(tag)
      return function(hit)
        seen[#seen + 1] = string.format('%s %x %s %x', tag, hit.address, tostring(hit.write), hit.pc)
        return hit.address == 0x10000103
      end
    end
    tandemo.on_write(0x10000100, 4, note('w'))
    tandemo.on_write(0x10000100, 4, note('w2'))   -- the same range: one watch, two hooks
    tandemo.on_read(0x10000100, 4, note('r'))
    tandemo.on_access(0xFFFFF000, 0x1000, note('a'))  -- the chip's registers: no RAM needed
    tandemo.on_write(0x10000200, 1, function() tandemo.exit(6) end)
  )");
  ASSERT_EQ(out.end, ScriptEnd::Finished) << out.message;
  const std::vector<MemoryWatch> ranges = HookedRanges(L);
  // Five registrations give four ranges, because the two write hooks on the same address and
  // length share one. The read hook covers the same bytes but has a range of its own, since its
  // kind of access differs.
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].address, 0x10000100u);
  EXPECT_EQ(ranges[0].length, 4u);
  EXPECT_EQ(ranges[0].access, WatchWrites);
  EXPECT_EQ(ranges[1].access, WatchReads);
  EXPECT_EQ(ranges[2].access, WatchAccesses);
  for (const MemoryWatch& w : ranges) EXPECT_EQ(w.owner, WatchByScript);

  EXPECT_FALSE(CallMemoryHooks(L, 0x10000102, true, 0x10C00010));
  EXPECT_FALSE(CallMemoryHooks(L, 0x10000100, false, 0x10C00020));
  // Four bytes from 0x10000100 end at 0x10000103, so this is the first address outside.
  EXPECT_FALSE(CallMemoryHooks(L, 0x10000104, true, 0x10C00030));  // past the range
  // The range of 0x1000 bytes from 0xFFFFF000 ends exactly at the top of the address space, which
  // is allowed; one byte more would be refused.
  EXPECT_FALSE(CallMemoryHooks(L, 0xFFFFF902, false, 0x10C00040));
  EXPECT_EQ(machine.stops, 0);
  EXPECT_TRUE(CallMemoryHooks(L, 0x10000103, true, 0x10C00050));
  // Both write hooks return true for this address, so the test does not fix the number of stop
  // requests, only that there was one.
  EXPECT_GT(machine.stops, 0);
  EXPECT_EQ(HookOutcome(L).end, ScriptEnd::Finished);
  // Six lines are expected: two for the first write, one for the read, none past the range, one
  // for the chip register and two for the last write. The second hook's line there shows that it
  // is called even after the first asked for a stop.
  out = Run(R"(
    local expected = {'w 10000102 true 10c00010', 'w2 10000102 true 10c00010',
                      'r 10000100 false 10c00020', 'a fffff902 false 10c00040',
                      'w 10000103 true 10c00050', 'w2 10000103 true 10c00050'}
    assert(#seen == #expected, #seen)
    for i, line in ipairs(expected) do assert(seen[i] == line, seen[i]) end
  )");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;

  EXPECT_TRUE(CallMemoryHooks(L, 0x10000200, true, 0));
  ScriptOutcome ended = HookOutcome(L);
  EXPECT_EQ(ended.end, ScriptEnd::Exit);
  EXPECT_EQ(ended.status, 6);
}

TEST_F(ScriptApi, ARunawayScriptIsInterruptedFromAnotherThread) {
  std::thread interrupter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    InterruptScript(L);
  });
  // The inner pcall catches errors and the outer loop starts it again, so an interrupt raised as
  // an ordinary error would be swallowed and the script would never end.
  ScriptOutcome out = Run("while true do pcall(function() while true do end end) end");
  // Joined before the checks, so that the thread is done with L before TearDown closes the state.
  interrupter.join();
  EXPECT_EQ(out.end, ScriptEnd::Interrupted);
  EXPECT_EQ(out.status, 1);
}

TEST(ScriptApiLimits, MemoryAndStepLimitsAreLuaErrors) {
  SimulatedMachine machine;
  ScriptLimits limits;
  // 8 MB, well under the 64 MB string the first script asks for.
  limits.memory_bytes = 8 << 20;
  limits.steps = 1'000'000;
  limits.host_libraries = false;
  lua_State* L = OpenScriptState(&machine, {}, limits);
  ASSERT_NE(L, nullptr);
  ScriptOutcome out = RunScriptText(L, "local s = string.rep('x', 64 * 1024 * 1024)", "big");
  EXPECT_EQ(out.end, ScriptEnd::Error);
  EXPECT_NE(out.message.find("not enough memory"), std::string::npos) << out.message;
  // Runs on the same state as the failed allocation, so hitting the memory limit must leave the
  // state usable.
  out = RunScriptText(L, "while true do end", "loop");
  EXPECT_EQ(out.end, ScriptEnd::Error);
  EXPECT_NE(out.message.find("the script ran too long"), std::string::npos) << out.message;
  // Must finish although the loop before it used up its steps: running too long does not stick to
  // the state the way an exit does.
  out = RunScriptText(L, "assert(io == nil and os == nil and dofile == nil)", "libs");
  EXPECT_EQ(out.end, ScriptEnd::Finished) << out.message;
  // There is no fixture to close this state. The checks after the opening are all EXPECT, so a
  // failed one still gets here.
  CloseScriptState(L);
}

}  // namespace
