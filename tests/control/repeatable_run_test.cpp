// Repeatable runs of the demo firmware through the tandemo program: --deterministic,
// input scripts played and recorded, and the monkey tester finding the planted fault of a
// test application and replaying it, on its own and limited to that application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "prc_fixture.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

// The script used below: a typed character, a stroke in the scribble area, a button.
constexpr char Script[] =
    "# typed, drawn, pressed\n"
    "2000000 key 65\n"
    "3000000 pen-down 40 100\n"
    "4700000 pen-move 60 120\n"
    "6400000 pen-move 90 110\n"
    "8100000 pen-up 90 110\n"
    "9000000 button-down app2\n"
    "11000000 button-up app2\n"
    "30000000 end\n";

class RepeatableRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
  }

  // One headless run from a fresh RAM image (or `ram` when given); its RAM image and
  // screenshot are kept as NAME.ram and NAME.png.
  ProgramResult Run(const std::string& name, const std::string& options, const std::string& ram = "") {
    fs::remove("pilot1024.ram");
    if (!ram.empty()) fs::copy_file(ram, "pilot1024.ram");
    ProgramResult r = RunTandemo("--headless --autosave 0 --rom " + FirmwareFile("demo.rom").string() +
                                 " --screenshot " + name + ".png " + options);
    if (fs::exists("pilot1024.ram")) fs::copy_file("pilot1024.ram", name + ".ram", fs::copy_options::overwrite_existing);
    return r;
  }

  void ExpectSameMachine(const std::string& a, const std::string& b) {
    ASSERT_TRUE(fs::exists(a + ".png") && fs::exists(b + ".png"));
    EXPECT_TRUE(ReadFile(a + ".ram") == ReadFile(b + ".ram")) << a << " and " << b << ": RAM";
    EXPECT_TRUE(ReadFile(a + ".png") == ReadFile(b + ".png")) << a << " and " << b << ": screen";
  }

  TempDirectory dir;
};

TEST_F(RepeatableRun, TwoDeterministicRunsEndWithTheSameRamAndScreen) {
  // Long enough for the clock row to change and for many idle steps of the STOP wait.
  for (const char* name : {"one", "two"}) {
    ProgramResult r = Run(name, "--deterministic --instructions 20000000");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  ExpectSameMachine("one", "two");
}

TEST_F(RepeatableRun, TwoReplaysOfAScriptEndAlikeAndTheInputCounts) {
  WriteFile("input.txt", std::vector<uint8_t>(Script, Script + sizeof Script - 1));
  const std::string nothing = "30000000 end\n";
  WriteFile("nothing.txt", std::vector<uint8_t>(nothing.begin(), nothing.end()));
  for (const char* name : {"one", "two"}) {
    ProgramResult r = Run(name, "--replay input.txt");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  ExpectSameMachine("one", "two");
  ASSERT_EQ(Run("none", "--replay nothing.txt").status, 0);
  EXPECT_FALSE(ReadFile("one.png") == ReadFile("none.png")) << "the script's input changed nothing";
}

TEST_F(RepeatableRun, ARecordingReplaysFromItsStartToTheSameEnd) {
  WriteFile("input.txt", std::vector<uint8_t>(Script, Script + sizeof Script - 1));
  // Recorded after a boot of its own, so that it starts from its snapshot, not a reset.
  ProgramResult r = Run("recorded", "--replay input.txt --record rec.txt");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists("rec.txt.start"));
  ASSERT_EQ(Run("replayed", "--replay rec.txt").status, 0);
  ExpectSameMachine("recorded", "replayed");
}

TEST_F(RepeatableRun, BadScriptsAndStartsAreRefusedBeforeTheDeviceRuns) {
  fs::create_directory("folder");
  WriteFile("bad.txt", {'1', ' ', 'k', 'e', 'y', ' ', '6', '5', '\n', '2', ' ', 'j', 'u', 'm', 'p', '\n'});
  const std::string damaged_start = "start damaged.snap\n5 key 65\n";
  WriteFile("damaged_start.txt", std::vector<uint8_t>(damaged_start.begin(), damaged_start.end()));
  WriteFile("damaged.snap", std::vector<uint8_t>(100, 0x55));
  const std::string missing_start = "start nowhere.snap\n5 key 65\n";
  WriteFile("missing_start.txt", std::vector<uint8_t>(missing_start.begin(), missing_start.end()));
  struct Case {
    const char* options;
    const char* expected;
  };
  const Case cases[] = {
      {"--replay bad.txt", "tandemo: cannot replay bad.txt: line 2: unknown event 'jump'"},
      {"--replay missing.txt", "tandemo: cannot replay missing.txt: No such file or directory"},
      {"--replay folder", "tandemo: cannot replay folder: it is a folder"},
      {"--replay damaged_start.txt",
       "tandemo: cannot load the snapshot damaged.snap that damaged_start.txt starts from: it is "
       "not a Tandemo snapshot"},
      {"--replay missing_start.txt",
       "tandemo: cannot load the snapshot nowhere.snap that missing_start.txt starts from: No such "
       "file"},
      {"--record nowhere/rec.txt", "tandemo: could not save the snapshot nowhere/rec.txt.start"},
      // The image is no store the firmware keeps: it boots with none installed.
      {"--monkey 1 --monkey-app Nowhere",
       "tandemo: --monkey-app Nowhere: no application of that name or creator is installed "
       "(installed applications: none)"},
  };
  const std::vector<uint8_t> image(1024 * 1024, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    WriteFile("pilot1024.ram", image);
    ProgramResult r = RunTandemo("--headless --autosave 0 --rom " + FirmwareFile("demo.rom").string() +
                                 " " + c.options);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("executed"), std::string::npos) << "the device ran: " << r.output;
    EXPECT_TRUE(ReadFile("pilot1024.ram") == image) << "a refused run wrote the RAM image";
  }
}

// The application limit on small ROMs, before any application can be looked up.
TEST_F(RepeatableRun, AnApplicationLimitWaitsForASystemCallWithInterruptsEnabled) {
  // calls.rom: the first system call is made with interrupts masked, the second with them
  // enabled; the trap handler steps over the call's trap word. D0 stays 0, so the device's
  // database list is empty: reaching the lookup shows that the first call was passed.
  std::vector<uint8_t> calls = LoopingRom();
  const uint8_t code[] = {0x46, 0xFC, 0x27, 0x00,  // move.w #$2700,sr
                          0x70, 0x00,              // moveq #0,d0
                          0x4E, 0x4F, 0xA0, 0xC0,  // trap #15; dc.w $A0C0
                          0x46, 0xFC, 0x20, 0x00,  // move.w #$2000,sr
                          0x4E, 0x4F, 0xA0, 0xC0,  // trap #15; dc.w $A0C0
                          0x60, 0xFE,              // bra.s *
                          0x54, 0xAF, 0x00, 0x02,  // 10C0001C: addq.l #2,2(sp)
                          0x4E, 0x73};             // rte
  std::copy(std::begin(code), std::end(code), calls.begin() + 8);
  // Its vector 47 (the RAM image holds 16-bit words, low byte first) at 0x10C0001C.
  std::vector<uint8_t> calls_image(1024 * 1024, 0);
  calls_image[0xBC] = 0xC0, calls_image[0xBD] = 0x10, calls_image[0xBE] = 0x1C, calls_image[0xBF] = 0x00;

  struct Case {
    const char* rom_name;
    std::vector<uint8_t> rom, image;
    const char* expected;
  };
  const Case cases[] = {
      {"calls.rom", calls, calls_image,
       "tandemo: --monkey-app Faulty: no application of that name or creator is installed "
       "(installed applications: none)"},
      {"loop.rom", LoopingRom(), std::vector<uint8_t>(1024 * 1024, 0x5A),
       "tandemo: --monkey-app Faulty: The device did not reach a system call within 5 seconds, so the "
       "monkey could not launch the application."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom_name);
    WriteFile(c.rom_name, c.rom);
    WriteFile("pilot1024.ram", c.image);
    ProgramResult r =
        RunTandemo(std::string("--headless --autosave 0 --rom ") + c.rom_name + " --monkey 1 --monkey-app Faulty");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("executed"), std::string::npos) << "the run went on: " << r.output;
    EXPECT_TRUE(ReadFile("pilot1024.ram") == c.image) << "a refused run wrote the RAM image";
  }
}

// A ROM that makes the system call `word` after an ordinary call (which its own trap handler
// steps over), with the RAM image that holds the handler's vector 47.
struct CallingRom {
  std::vector<uint8_t> rom, image;
};
CallingRom RomCalling(uint16_t word) {
  CallingRom c{LoopingRom(), std::vector<uint8_t>(1024 * 1024, 0)};
  const uint8_t code[] = {0x70, 0x00,                                   // 10C00008: moveq #0,d0
                          0x4E, 0x4F, 0xA0, 0xC0,                       // 10C0000A: trap #15; dc.w $A0C0
                          0x4E, 0x4F, uint8_t(word >> 8), uint8_t(word),  // 10C0000E: trap #15; dc.w WORD
                          0x60, 0xFE,                                   // 10C00012: bra.s *
                          0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71,
                          0x54, 0xAF, 0x00, 0x02,                       // 10C0001C: addq.l #2,2(sp)
                          0x4E, 0x73};                                  // rte
  std::copy(std::begin(code), std::end(code), c.rom.begin() + 8);
  c.image[0xBC] = 0xC0, c.image[0xBD] = 0x10, c.image[0xBE] = 0x1C, c.image[0xBF] = 0x00;
  return c;
}

// The two calls that show a fatal error stop a repeatable run on their own TRAP instruction,
// before the device makes them; an ordinary call before them does not, and a script's trap
// hook still hears of the call the run stops at.
TEST(FatalAlert, StopsARepeatableRunOnItsTrapInstruction) {
  TempDirectory dir;
  struct Case {
    uint16_t word;
    const char* name;
  };
  const Case cases[] = {{0xA0AD, "SysFatalAlert"}, {0xA084, "ErrDisplayFileLineMsg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallingRom calling = RomCalling(c.word);
    WriteFile("calls.rom", calling.rom);
    WriteFile("pilot1024.ram", calling.image);
    // A second of device time from the reset, which reports how it ended.
    std::ofstream("second.script") << "16580000 end\n";
    ProgramResult r = RunTandemo(
        "--headless --autosave 0 --rom calls.rom --replay second.script --run-outcome outcome.json --seconds 30");
    EXPECT_NE(r.output.find("tandemo: the device stopped: fatal alert at PC 10c0000e, instruction"),
              std::string::npos)
        << r.output;
    std::ifstream in("outcome.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"kind\": \"fatal alert\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\"pc\": \"10c0000e\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(std::string("\"nearest\": \"") + c.name + "\""), std::string::npos) << text.str();
  }

  // A script with a trap hook on the call, in a recorded run: the hook hears of the call
  // (from the word after the TRAP), then the run stops on the TRAP. Without a recording the
  // device makes the call.
  const CallingRom calling = RomCalling(0xA0AD);
  WriteFile("calls.rom", calling.rom);
  std::ofstream("hook.lua") << "tandemo.on_trap('SysFatalAlert', function(call)\n"
                               "  print(string.format('hook: %s from %x', call.name, call.pc))\n"
                               "end)\n"
                               "print('run: ' .. tandemo.run_ms(500))\n"
                               "print('fault: ' .. (tandemo.fault() or 'none'))\n";
  struct Run {
    const char* options;
    const char* run;
    const char* fault;
  };
  const Run runs[] = {{"--record run.script", "run: fault", "fault: fatal alert at PC 10c0000e"},
                      {"", "run: done", "fault: none"}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.options);
    WriteFile("pilot1024.ram", calling.image);
    ProgramResult scripted =
        RunTandemo(std::string("--headless --autosave 0 --rom calls.rom --script hook.lua --seconds 30 ") + run.options);
    EXPECT_NE(scripted.output.find("hook: SysFatalAlert from 10c00010"), std::string::npos) << scripted.output;
    EXPECT_NE(scripted.output.find(run.run), std::string::npos) << scripted.output;
    EXPECT_NE(scripted.output.find(run.fault), std::string::npos) << scripted.output;
  }
}

// The fault line of a monkey run or of a replay: the PC and the instruction.
std::string FaultPlace(const std::string& output, const char* prefix) {
  std::smatch m;
  const std::regex line(std::string(prefix) + ": bus error at PC ([0-9a-f]+), instruction ([0-9]+)");
  return std::regex_search(output, m, line) ? m[1].str() + "/" + m[2].str() : "";
}

TEST_F(RepeatableRun, TheMonkeyFindsThePlantedFaultAndItsScriptReplaysToIt) {
  if (!fs::exists(fs::path(FAULTY_PRC))) GTEST_SKIP() << "faulty.prc is not built; skipped";
  // Faulty, the only application, is launched by the first application button; the third
  // character typed into it calls into memory that is not there.
  ProgramResult installed = Run("installed", std::string("--seconds 2 --install ") + FAULTY_PRC);
  ASSERT_EQ(installed.status, 0) << installed.output;

  // Seed 1 reaches the fault at its 392nd action; 600 is the stated bound.
  ProgramResult monkey = Run("monkey", "--monkey 1 --events 600", "installed.ram");
  EXPECT_EQ(monkey.status, 1) << monkey.output;
  const std::string place = FaultPlace(monkey.output, "the device faulted");
  ASSERT_NE(place, "") << monkey.output;
  EXPECT_EQ(place.substr(0, 9), "20000000/") << monkey.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(monkey.output, m, std::regex("after action ([0-9]+) of the monkey's seed 1")))
      << monkey.output;
  EXPECT_LE(std::stoul(m[1].str()), 600u);
  EXPECT_NE(monkey.output.find("replay it with: tandemo --replay monkey-1-fault.script"), std::string::npos)
      << monkey.output;
  EXPECT_NE(monkey.output.find("1 faults found"), std::string::npos) << monkey.output;

  // From another RAM image altogether: the script's snapshot holds the machine.
  ProgramResult replay = Run("replay", "--replay monkey-1-fault.script --seconds 60");
  EXPECT_EQ(FaultPlace(replay.output, "the device stopped"), place) << replay.output;
}

TEST_F(RepeatableRun, OneSeedGivesOneRun) {
  std::string summaries[2];
  for (int i = 0; i < 2; ++i) {
    ProgramResult r = Run("run" + std::to_string(i), "--monkey 7 --events 40");
    ASSERT_EQ(r.status, 0) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("monkey: seed 7, 40 actions in [0-9]+ events sent, 0 "
                                                          "faults found, final screen hash [0-9a-f]{8}")))
        << r.output;
    summaries[i] = m[0].str();
  }
  EXPECT_EQ(summaries[0], summaries[1]);
  ExpectSameMachine("run0", "run1");
}

// The monkey limited to one application. Hello is installed before Faulty, so the home
// screen's first application button launches Hello: Faulty runs only when the limit
// launches it.
class MonkeyApplication : public RepeatableRun {
 protected:
  void SetUp() override {
    RepeatableRun::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(fs::path(FAULTY_PRC))) GTEST_SKIP() << "faulty.prc is not built; skipped";
    ProgramResult installed = Run("installed", "--seconds 2 --install " + FirmwareFile("hello.prc").string() +
                                                   " --install " + FAULTY_PRC);
    ASSERT_EQ(installed.status, 0) << installed.output;
  }
};

// The relaunch count of a summary line naming Faulty; -1 without one.
long Relaunches(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("final screen hash [0-9a-f]{8}, ([0-9]+) relaunches of Faulty\n")))
    return -1;
  return std::stol(m[1].str());
}

TEST_F(MonkeyApplication, ItIsLaunchedAndBroughtBackUntilItsFaultIsFound) {
  // Seed 1 finds the fault at its 137th action, after Faulty has been left and launched
  // again 14 times; 150 actions is the stated bound.
  ProgramResult monkey = Run("monkey", "--monkey 1 --events 150 --monkey-app Faulty", "installed.ram");
  EXPECT_EQ(monkey.status, 1) << monkey.output;
  const std::string place = FaultPlace(monkey.output, "the device faulted");
  ASSERT_EQ(place.substr(0, 9), "20000000/") << monkey.output;
  EXPECT_NE(monkey.output.find("1 faults found"), std::string::npos) << monkey.output;
  // The fault needs three characters typed into one launch: with relaunches counted
  // before it, a launch the monkey brought back received the user's events.
  EXPECT_GE(Relaunches(monkey.output), 1) << monkey.output;

  // The replay relaunches Faulty where the run did: the same fault at the same instruction.
  ProgramResult replay = Run("replay", "--replay monkey-1-fault.script --seconds 60");
  EXPECT_EQ(FaultPlace(replay.output, "the device stopped"), place) << replay.output;

  // Without the limit the same actions never reach Faulty.
  ProgramResult unlimited = Run("unlimited", "--monkey 1 --events 150", "installed.ram");
  EXPECT_EQ(unlimited.status, 0) << unlimited.output;
  EXPECT_NE(unlimited.output.find("0 faults found"), std::string::npos) << unlimited.output;
  EXPECT_EQ(unlimited.output.find("relaunches"), std::string::npos) << unlimited.output;
}

TEST_F(MonkeyApplication, OneSeedGivesOneRunByNameOrCreatorAndItsRecordingReplaysIt) {
  std::string summaries[2];
  const char* names[2] = {"Faulty", "TDFa"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    ProgramResult r = Run("run" + std::to_string(i),
                          std::string("--monkey 7 --events 40 --record run.txt --monkey-app ") + names[i],
                          "installed.ram");
    ASSERT_EQ(r.status, 0) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("monkey: seed 7, 40 actions in [0-9]+ events sent, 0 "
                                                          "faults found, final screen hash [0-9a-f]{8}.*")))
        << r.output;
    EXPECT_GE(Relaunches(r.output), 1) << "the actions never left Faulty: " << r.output;
    summaries[i] = m[0].str();
  }
  EXPECT_EQ(summaries[0], summaries[1]);
  ExpectSameMachine("run0", "run1");
  // The recording holds no launches: the relaunches come back from the device itself.
  ASSERT_EQ(Run("replayed", "--replay run.txt").status, 0);
  ExpectSameMachine("run1", "replayed");
}

TEST_F(MonkeyApplication, AnApplicationThatCannotBeLaunchedIsReportedNotCounted) {
  // An application with no code resource: its launch fails, the launch loop gives the
  // device back to the system, and its relaunch count is gone with it.
  WriteFile("nocode.prc", MakePrc("NoCode", {{0x7441494E /* 'tAIN' */, 1000, {'N', 0}}}));
  ASSERT_EQ(Run("nocode", "--seconds 2 --install nocode.prc", "installed.ram").status, 0);
  ProgramResult r = Run("monkey", "--monkey 1 --events 20 --monkey-app NoCode", "nocode.ram");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("final screen hash"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(", the launches of NoCode ended when one failed\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("relaunches"), std::string::npos) << r.output;
}

TEST_F(MonkeyApplication, AnApplicationThatIsNotInstalledIsRefusedBeforeTheRun) {
  const std::vector<uint8_t> image = ReadFile("installed.ram");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Nowhere", "no application of that name or creator is installed (installed applications: Hello, Faulty)"},
      {"faulty", "no application of that name or creator is installed"},  // names are exact
      {"TDF", "no application of that name or creator is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = Run("refused", std::string("--monkey 1 --events 5 --monkey-app ") + c.name, "installed.ram");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("tandemo: --monkey-app ") + c.name + ": " + c.expected), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("executed"), std::string::npos) << "the run went on: " << r.output;
    EXPECT_EQ(r.output.find("monkey: seed"), std::string::npos) << r.output;
    EXPECT_TRUE(ReadFile("pilot1024.ram") == image) << "a refused run wrote the RAM image";
  }
}

}  // namespace
