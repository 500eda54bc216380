// Launch tracing end to end: the demo firmware runs on the CPU under the console's "g", the
// demo application is installed into it and launched with the first application button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

#include "control/application_loader.h"
#include "control/emulator.h"
#include "control/problem_report.h"
#include "debugger/breakpoints.h"
#include "debugger/debugger.h"
#include "debugger/launch_tracing.h"
#include "hardware/host_access.h"
#include "hardware/input.h"
#include "eventually.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

constexpr int LaunchButton = 3;  // the first application button: launches the application
constexpr int ExitButton = 4;    // another one: the demo application returns
constexpr uint32_t LinkA6 = 0x4E56;

void PressButton(int index) {
  ButtonEvent(1, index);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ButtonEvent(0, index);
}

// The demo firmware booted with the demo application installed, held stopped for a debugger
// whose console lines run in a thread of their own (as the console thread runs them), so
// that the test can press buttons and break in while "g" runs.
class LaunchFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
      GTEST_SKIP() << "the demo firmware is not built (no m68k tools)";
    dir_ = std::make_unique<TempDirectory>();
    SetProfilePath((dir_->path() / "profile.ini").c_str());
    const std::string rom = FirmwareFile("demo.rom").string();
    SetRomFileName(rom.c_str());
    ASSERT_EQ(EmulatorInit(1024), 0);
    started_ = true;
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot to the home screen
    LoadResult installed = InstallApplicationFile(FirmwareFile("hello.prc").string());
    ASSERT_TRUE(installed.installed) << installed.message;
    EmulatorStop();
    dbg_ = CreateDebugger([this](const char* text) {
      std::lock_guard<std::mutex> lock(mutex_);
      output_ += text;
    });
    SetVariable(*dbg_, "_BreakCmd", "print .pc");
  }

  void TearDown() override {
    if (runner_.joinable()) {
      Eventually([] { return DebuggerIsRunning(); }, 5);
      RequestDebuggerBreak();
      runner_.join();
    }
    if (started_) EmulatorStop();
    dbg_.reset();
    dir_.reset();
  }

  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

  // Runs a line that ends by itself and returns what it printed.
  std::string Run(const std::string& line) {
    Begin(line);
    return Finish();
  }

  // Starts "g" in the console's thread and waits until it runs the CPU.
  void Go() {
    Begin("g");
    EXPECT_TRUE(Eventually([this] { return DebuggerIsRunning() || done_; }, 5));
  }

  // Starts a line in the console's thread.
  void Begin(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.clear();
    }
    done_ = false;
    runner_ = std::thread([this, line] {
      ExecuteCommandLine(*dbg_, line.c_str());
      done_ = true;
    });
  }

  // Waits until the running line has printed `text`.
  ::testing::AssertionResult WaitFor(const std::string& text) {
    if (Eventually([&] { return Output().find(text) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "never printed \"" << text << "\"; printed:\n"
                                         << Output();
  }

  // Waits for the running line to end by itself; returns what it printed.
  std::string Finish() {
    EXPECT_TRUE(Eventually([this] { return done_.load(); })) << "the line did not end";
    if (!done_) RequestDebuggerBreak();
    runner_.join();
    return Output();
  }

  // Breaks in, as Ctrl-C does, and returns what the line printed.
  std::string BreakIn() {
    EXPECT_TRUE(Eventually([] { return DebuggerIsRunning(); }, 5));
    RequestDebuggerBreak();
    return Finish();
  }

  uint32_t Pc() {
    RegisterSnapshot s{};
    GetCpuRegisters(&s);
    return s.pc;
  }

  std::unique_ptr<TempDirectory> dir_;
  bool started_ = false;
  std::unique_ptr<Debugger> dbg_;
  std::mutex mutex_;
  std::string output_;
  std::thread runner_;
  std::atomic<bool> done_{false};
};

// The launch entry line of the home screen's launch at the start of `out`, rebuilt from the
// database id read there (the one value of the line that depends on the device); empty when
// `out` does not start with such a line.
std::string EntryLine(const std::string& out, uint32_t* database_id) {
  unsigned id = 0;
  if (std::sscanf(out.c_str(), "- SysAppLaunch(cardNo $0, dbID $%x,", &id) != 1) return "";
  *database_id = id;
  char line[120];
  std::snprintf(line, sizeof line,
                "- SysAppLaunch(cardNo $0, dbID $%x, launchFlags $0, cmd $0, cmdPBP 0)\n", id);
  return out.rfind(line, 0) == 0 ? line : "";
}

// Checks a "ds" listing of the demo application: its routines in address order, bracketed
// by the code resource's ends, each named at its LINK A6; returns the code start.
uint32_t ExpectHelloSymbols(const std::string& listing, uint32_t database_id) {
  char header[64];
  std::snprintf(header, sizeof header, "Database id $%08x, 7 symbols\n", database_id);
  EXPECT_EQ(listing.rfind(header, 0), 0u) << listing;
  const char* names[] = {"Code1ResourceStart", "HelloMain",    "DrawLine",        "DrawCounter",
                         "FormatNumber",       "IsExitKey",    "Code1ResourceEnd"};
  std::vector<std::pair<uint32_t, std::string>> found;
  std::istringstream lines(listing);
  std::string text;
  std::getline(lines, text);  // the header
  while (std::getline(lines, text)) {
    unsigned address = 0;
    char name[64] = "";
    EXPECT_EQ(std::sscanf(text.c_str(), "$%8x  %63s", &address, name), 2) << text;
    char rebuilt[96];
    std::snprintf(rebuilt, sizeof rebuilt, "$%08x  %s", address, name);
    EXPECT_EQ(text, rebuilt);
    found.emplace_back(address, name);
  }
  EXPECT_EQ(found.size(), std::size(names)) << listing;
  if (found.size() != std::size(names)) return 0;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].second, names[i]) << listing;
    if (i > 0) {
      EXPECT_LE(found[i - 1].first, found[i].first) << listing;
    }
    if (i > 0 && i + 1 < found.size()) {
      EXPECT_EQ(DeviceGetWord(found[i].first), LinkA6) << found[i].second;
    }
  }
  EXPECT_EQ(found[0].first, found[1].first) << "the entry point starts the code";
  return found[0].first;
}

TEST_F(LaunchFirmwareTest, LaunchUnderGoPrintsEntryAndReturnAndDsListsTheRoutinesBetween) {
  EXPECT_EQ(Run("ds"), "No active module to dump symbols for\n");
  const uint32_t hook_points[] = {LaunchEntryAddress, LaunchCodeAddress, LaunchReturnAddress};
  uint32_t rom_words[3];
  for (int i = 0; i < 3; ++i) rom_words[i] = DeviceGetWord(hook_points[i]);

  Go();
  PressButton(LaunchButton);
  ASSERT_TRUE(WaitFor("- SysAppLaunch("));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the application runs
  std::string launched = BreakIn();
  // Broken in while the breakpoint words were planted: the ROM holds its own words again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DeviceGetWord(hook_points[i]), rom_words[i]) << i;
  EXPECT_NE(rom_words[0], BreakpointWord);
  uint32_t id = 0;
  ASSERT_NE(EntryLine(launched, &id), "") << launched;
  EXPECT_EQ(launched.find("returns"), std::string::npos) << launched;

  const uint32_t code = ExpectHelloSymbols(Run("ds"), id);
  EXPECT_EQ(Run("ln HelloMain").rfind("HelloMain", 0), 0u) << "the application's names are known";

  Go();
  PressButton(ExitButton);
  ASSERT_TRUE(WaitFor("- SysAppLaunch returns 0\n"));
  std::string returned = BreakIn();
  EXPECT_EQ(returned.rfind("- SysAppLaunch returns 0\n$", 0), 0u) << returned;
  EXPECT_EQ(returned.find("Module not found"), std::string::npos) << returned;
  EXPECT_EQ(Run("ds"), "No active module to dump symbols for\n");
  EXPECT_TRUE(dbg_->modules.empty());
  EXPECT_NE(code, 0u);
}

TEST_F(LaunchFirmwareTest, NextApplicationBreakpointStopsAtItsFirstInstruction) {
  EXPECT_EQ(Run("bp -na"), "");
  EXPECT_EQ(Run("bl"), "No breakpoints are set.\n");

  Go();
  PressButton(LaunchButton);
  std::string stopped = Finish();  // the stop ends "g" by itself
  uint32_t id = 0;
  const std::string entry = EntryLine(stopped, &id);
  ASSERT_NE(entry, "") << stopped;
  const uint32_t pc = Pc();
  char pc_line[32];
  std::snprintf(pc_line, sizeof pc_line, "$%08x \n", pc);
  EXPECT_EQ(stopped, entry + pc_line);
  EXPECT_EQ(DeviceGetWord(pc), LinkA6);

  // The application's symbols are there at its first instruction, and it starts there.
  EXPECT_EQ(ExpectHelloSymbols(Run("ds"), id), pc);
  // Both names start there; the listing's label is either of them.
  char first_line[48];
  std::snprintf(first_line, sizeof first_line, "\n%08x: 4e56 ", pc);
  std::string listed = Run("u l1");
  EXPECT_TRUE(listed.rfind(std::string("HelloMain") + first_line, 0) == 0 ||
              listed.rfind(std::string("Code1ResourceStart") + first_line, 0) == 0)
      << listed;
  EXPECT_EQ(dbg_->breakpoints[NextAppSlot].flags, 0);
  EXPECT_EQ(dbg_->breakpoints[NextAppEntrySlot].flags, 0);

  // Running on: the application works and returns; nothing stops it again.
  Go();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PressButton(ExitButton);
  ASSERT_TRUE(WaitFor("- SysAppLaunch returns 0\n"));
  EXPECT_EQ(BreakIn().rfind("- SysAppLaunch returns 0\n", 0), 0u);
}

TEST_F(LaunchFirmwareTest, DisabledHooksStaySilentUntilEnabledAgain) {
  EXPECT_EQ(Run("bd *"), "");
  // Plain breakpoints at the hook points show that the launch passes them in silence.
  EXPECT_EQ(Run("bp 10c0c2c6"), "");
  EXPECT_EQ(Run("bp 10c0c65e"), "");

  Go();
  PressButton(LaunchButton);
  EXPECT_EQ(Finish(), "\nBreakpoint 0 hit!\n$10c0c2c6 \n");
  EXPECT_EQ(Run("ds"), "No active module to dump symbols for\n");
  Go();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PressButton(ExitButton);
  EXPECT_EQ(Finish(), "\nBreakpoint 1 hit!\n$10c0c65e \n");

  EXPECT_EQ(Run("be *"), "");
  Go();
  PressButton(LaunchButton);
  std::string traced = Finish();
  uint32_t id = 0;
  const std::string entry = EntryLine(traced, &id);
  ASSERT_NE(entry, "") << traced;
  EXPECT_EQ(traced, entry + "\nBreakpoint 0 hit!\n$10c0c2c6 \n");
  Go();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PressButton(ExitButton);
  EXPECT_EQ(Finish(), "- SysAppLaunch returns 0\n\nBreakpoint 1 hit!\n$10c0c65e \n");
}

}  // namespace
