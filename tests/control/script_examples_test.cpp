// Scripts driving the demo firmware end to end through `tandemo --headless --script`: the
// shipped examples, the exit status rules, the hooks on the real device and the end of a
// runaway hook on a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "background_program.h"
#include "eventually.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the emulator as a child program with Lua scripts and judges each run by its exit status,
// its printed output and the files it leaves in the working directory. Tests built on the fixture
// reach the program through RunWith, which adds the shared options, or through RunText, which
// first writes the script to test.lua. Longer scripts check themselves with Lua asserts: a failed
// one is a script error and gives status 1, and the line printed at the end shows that the script
// got that far. The runaway hook test uses Background instead, because it must send a signal while
// the program still runs.
fs::path Firmware(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }
std::string Example(const char* name) {
  return (fs::path(TANDEMO_SOURCE_DIR) / "examples" / "scripts" / name).string();
}

class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files are required even for tests that use only the ROM. A skip raised in SetUp keeps
    // the test body from running, so a build without the firmware reports skips, not failures.
    if (!fs::exists(Firmware("demo.rom")) || !fs::exists(Firmware("hello.prc")))
      GTEST_SKIP() << "the demo firmware is not built; skipped";
  }
  // A headless run of the demo firmware with the arguments after it.
  ProgramResult RunWith(const std::string& arguments) {
    // Other checks depend on the RAM size given here: pilot256.ram must be 256 * 1024 bytes, the
    // fault snapshot must be larger than that, and the unused range of the memory guard test,
    // 0x1003F000 plus 4096, ends at 0x10040000, which is 256 KiB above 0x10000000.
    return RunTandemo("--headless --autosave 0 --ram-size 256 --rom " + Firmware("demo.rom").string() +
                      " " + arguments);
  }
  ProgramResult RunText(const std::string& script, const std::string& arguments = "") {
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the child program opens it. Opening it also truncates the file, so a test may
    // call this repeatedly with different scripts.
    std::ofstream("test.lua") << script;
    return RunWith("--script test.lua " + arguments);
  }
  TempDirectory dir;
};

TEST_F(Scripts, TheHelloSmokeTestPasses) {
  ProgramResult r = RunWith("--script " + Example("hello_smoke.lua") + " --script-arg " +
                            Firmware("hello.prc").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << r.output;
  // The absence of FAIL would also hold for a script that checked nothing, so one passed check is
  // looked for by name.
  EXPECT_NE(r.output.find("ok   the launched application is Hello"), std::string::npos) << r.output;
}

TEST_F(Scripts, TheTrapLoggerShowsTheInstallationsDataManagerCalls) {
  ProgramResult r = RunWith("--script " + Example("trap_logger.lua") + " --script-arg " +
                            Firmware("hello.prc").string() + " --script-arg 0.5");
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* name : {"DmFindDatabase", "DmCreateDatabaseFromImage"})
    EXPECT_NE(r.output.find(name), std::string::npos) << name << "\n" << r.output;
  // The leading newline ties the match to the start of a line: without it, a count such as "10
  // data-manager calls" would match too.
  EXPECT_EQ(r.output.find("\n0 data-manager calls"), std::string::npos) << r.output;
}

TEST_F(Scripts, TheFaultCatcherSavesTheMachineAndFails) {
#ifndef FAULTY_PRC
  GTEST_SKIP() << "the faulty application is not built";
#else
  // FAULTY_PRC is joined to the neighbouring string literals by the compiler, so it must be
  // defined as a quoted string. The last argument, abc, holds the keys that bring on the fault;
  // the second run leaves it out.
  ProgramResult r = RunWith("--script " + Example("fault_catcher.lua") + " --script-arg " FAULTY_PRC
                            " --script-arg . --script-arg abc");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("fault: bus error"), std::string::npos) << r.output;
  // The snapshot must hold more than the 256 KiB of RAM alone.
  EXPECT_GT(fs::file_size("fault.snapshot"), 256u * 1024);
  EXPECT_TRUE(fs::exists("fault.png")) << r.output;
  // Without the fault's keys the application runs on: status 0.
  r = RunWith("--script " + Example("fault_catcher.lua") + " --script-arg " FAULTY_PRC " --script-arg .");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("no fault"), std::string::npos) << r.output;
#endif
}

// The firmware's frame buffer, and the row of Hello's greeting in it.
constexpr const char* FrameBuffer = "0x10000400";
// This is 0xA0, or 160, bytes into the frame buffer, so the 160 bytes guarded from here lie inside
// the 3200 bytes that the second case guards.
constexpr const char* GreetingRow = "0x100004A0";

TEST_F(Scripts, TheMemoryGuardFailsWhenSomethingWritesIntoItsRange) {
  struct Case {
    const char* address;
    const char* length;
    // The script's third argument is either the path of an application or a number of milliseconds
    // to run, as in the "1000" case.
    std::string then;
    int status;
    const char* output;
  };
  // The two failing cases give only the front of the written address, since which byte is hit
  // first is left open: "0x100004" accepts 0x10000400 to 0x100004FF. The passing case names its
  // range in full.
  const Case cases[] = {
      // Hello draws its greeting there.
      {GreetingRow, "160", Firmware("hello.prc").string(), 1, "memory guard: write to 0x100004"},
      // The home screen left alone for a second still draws into its frame.
      {FrameBuffer, "3200", "1000", 1, "memory guard: write to 0x10000"},
      // A range of RAM above everything the firmware uses.
      {"0x1003F000", "4096", Firmware("hello.prc").string(), 0, "memory guard: nothing wrote to 0x1003F000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.then);
    ProgramResult r = RunWith("--script " + Example("memory_guard.lua") + " --script-arg " + c.address +
                              " --script-arg " + c.length + " --script-arg " + c.then);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    // Only a run that the guard stopped has a PC to report. It is matched by its first digits,
    // which are also those of the SysAppLaunch address 0x10C0C2C6 used further down.
    if (c.status) {
      EXPECT_NE(r.output.find("; stopped at PC 0x10C"), std::string::npos) << r.output;
    }
  }
  // "low" is not an address and no length follows it, so the script must answer with its usage
  // text and fail.
  ProgramResult r = RunWith("--script " + Example("memory_guard.lua") + " --script-arg low");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("usage: --script-arg ADDRESS"), std::string::npos) << r.output;
}

TEST_F(Scripts, MemoryHooksSeeTheDevicesAccessesButNotTheScripts) {
  // The script writes 0xFF inside the watched range and expects no hit from it. The write hook
  // returns true only for its first hit, so the first run ends as 'stopped' with the PC still
  // equal to the one in the hit; later writes are recorded but let the 200 ms run end as 'done'.
  // The read hook returns nothing and so never stops a run.
  ProgramResult r = RunText(R"(
    local t = tandemo
    local writes, reads = {}, 0
    t.on_write(0x10000400, 3200, function(hit)
      writes[#writes + 1] = hit
      return #writes == 1
    end)
    t.write8(0x10000400, 0xFF)        -- the script's own access
    assert(t.read8(0x10000400) == 0xFF and #writes == 0)
    assert(t.run_ms(1500) == 'stopped')
    local h = writes[1]
    assert(h.write and h.address >= 0x10000400 and h.address < 0x10000400 + 3200, h.address)
    assert(h.pc == t.register('pc'), string.format('%x %x', h.pc, t.register('pc')))
    t.on_read(0x10003000, 0x3000, function(hit)
      assert(not hit.write)
      reads = reads + 1
    end)
    assert(t.run_ms(200) == 'done')
    assert(reads > 0 and #writes >= 1)
    print(string.format('watched %d writes, %d reads', #writes, reads))
  )");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("watched "), std::string::npos) << r.output;
}

TEST_F(Scripts, TheRunsStatusIsTheScripts) {
  struct Case {
    const char* script;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"tandemo.run(1000)", 0, ""},
      {"tandemo.run(1000) tandemo.exit(3)", 3, ""},
      {"tandemo.on_trap('EvtGetEvent', function() tandemo.exit(5) end) tandemo.run_ms(2000) print('late')", 5, ""},
      {"\n\ntandemo.read8(0x20000000)", 1, "test.lua:3: no memory at device address 0x20000000"},
      {"local x = nil + 1", 1, "test.lua:1: attempt to perform arithmetic on a nil value"},
      {"tandemo.on_frame(function() error('in a frame') end) tandemo.run_ms(100) print('late')", 1,
       "test.lua:1: in a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramResult r = RunText(c.script);
    EXPECT_EQ(r.status, c.status) << r.output;
    // An empty expected text is found at position 0 of any output, so for the first two cases this
    // line asks nothing and the status decides.
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("late"), std::string::npos) << r.output;
  }
}

TEST_F(Scripts, AMissingScriptOrOneThatDoesNotParseFailsTheRun) {
  // RunWith is called directly because RunText would create the script file.
  ProgramResult r = RunWith("--script missing.lua");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cannot open missing.lua"), std::string::npos) << r.output;
  r = RunText("this is not Lua");
  EXPECT_EQ(r.status, 1) << r.output;
  // Only the file and line are matched, leaving the parser's own wording open.
  EXPECT_NE(r.output.find("test.lua:1:"), std::string::npos) << r.output;
}

TEST_F(Scripts, RunsAreCountedInInstructionsAndDeviceCycles) {
  // Instructions are counted exactly: 12345 asked for, 12345 run. A run in cycles may overshoot
  // but not fall short, here by less than 200000 on 5000000. One second of device time must give
  // 55 to 61 frame hooks.
  ProgramResult r = RunText(R"(
    local t = tandemo
    local i0 = t.instructions()
    assert(t.run(12345) == 'done')
    assert(t.instructions() - i0 == 12345, t.instructions() - i0)
    local c0 = t.clock()
    assert(t.run_cycles(5000000) == 'done')
    assert(t.clock() - c0 >= 5000000 and t.clock() - c0 < 5200000, t.clock() - c0)
    local frames = 0
    t.on_frame(function() frames = frames + 1 end)
    t.run_ms(1000)
    assert(frames >= 55 and frames <= 61, frames)
    print('counted')
  )");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("counted"), std::string::npos) << r.output;
}

TEST_F(Scripts, HooksSeeTheSerialPortTheScreenAndState) {
  // Nothing runs between save_png, save_state and screen_hash, so all three describe the same
  // screen. The tap then sets pixel (40, 150), which must change both the hash and the picture
  // comparison, and loading the state must bring back the clear pixel and the old hash. A failed
  // comparison also returns how much differs.
  ProgramResult r = RunText(R"(
    local t = tandemo
    local sent = {}
    t.on_serial(function(b) sent[#sent + 1] = string.char(b) end)
    t.run_ms(1000)
    t.hotsync()
    t.run_ms(500)
    assert(#sent > 0, 'nothing sent on the serial port')
    t.save_png('screen.png')
    assert(t.compare_png('screen.png'))
    t.save_state('state.snapshot')
    local hash = t.screen_hash()
    t.tap(40, 150)
    t.run_ms(100)
    assert(t.pixel(40, 150) == 1 and t.screen_hash() ~= hash)
    local same, differ = t.compare_png('screen.png')
    assert(not same and differ > 0)
    t.load_state('state.snapshot')
    assert(t.pixel(40, 150) == 0 and t.screen_hash() == hash)
    print('serial: ' .. table.concat(sent))
  )");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("serial: "), std::string::npos) << r.output;
}

TEST_F(Scripts, AnAddressHookRunsWhenThePcGetThereAndCanStopTheRun) {
  // 0x10C0C2C6: inside the firmware's SysAppLaunch, where the launch's frame is complete.
  ProgramResult r = RunText(R"(
    local t = tandemo
    local hits = 0
    t.on_address(0x10C0C2C6, function(a)
      hits = hits + 1
      assert(a == 0x10C0C2C6 and t.register('pc') == a)
      return hits == 2
    end)
    t.run_ms(1000)
    t.install(t.args[1])
    t.button('app1')
    t.run_ms(500)
    assert(hits == 1, hits)
    t.button('up')
    t.run_ms(300)
    assert(t.button('app1') == 'stopped' or t.run_ms(1000) == 'stopped')
    assert(hits == 2 and t.register('pc') == 0x10C0C2C6)
    print('hooked twice')
  )", "--script-arg " + Firmware("hello.prc").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("hooked twice"), std::string::npos) << r.output;
}

TEST_F(Scripts, ASignalEndsARunawayHook) {
  // The hook creates the file "started" before it begins to spin, which tells the test that the
  // hook has been entered.
  std::ofstream("runaway.lua") << "tandemo.on_frame(function()\n"
                                  "  io.open('started', 'w'):close()\n"
                                  "  while true do end\n"
                                  "end)\n"
                                  "tandemo.run_ms(10000)\n";
  Background run("--headless --autosave 0 --ram-size 256 --rom " + Firmware("demo.rom").string() +
                 " --script runaway.lua");
  ASSERT_TRUE(Eventually([&] { return fs::exists("started"); })) << Background::Output();
  // The file appears as soon as it is opened, slightly before the loop is reached; the pause lets
  // the script get into the loop so that the signal finds it there.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.Signal(SIGTERM);
  // Waiting comes before the last output and file checks, because both are final only once the
  // process has ended.
  EXPECT_EQ(run.Wait(), 1) << Background::Output();
  EXPECT_NE(Background::Output().find("interrupted"), std::string::npos) << Background::Output();
  // Even an interrupted run must leave a RAM file of full size.
  EXPECT_EQ(fs::file_size("pilot256.ram"), 256u * 1024);
}

TEST(ScriptCommandLine, ScriptOptionsAreChecked) {
  // No firmware is needed, so this stands outside the fixture and is not skipped with it. A wrong
  // command line gives status 2, where a failing script gives 1.
  ProgramResult r = RunTandemo("--headless --script-arg x");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("--script-arg works only with --script"), std::string::npos) << r.output;
  r = RunTandemo("--headless --script");
  EXPECT_NE(r.output.find("--script needs a value"), std::string::npos) << r.output;
}

}  // namespace
