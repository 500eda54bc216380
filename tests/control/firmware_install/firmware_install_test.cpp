// Installing the demo application into the demo firmware, run on the real CPU: the device's
// own database routines answer, and the device must run on unharmed after every install.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "control/history.h"
#include "hardware/host_access.h"
#include "hardware/input.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

std::vector<std::string> recent;
void RememberPath(const std::string& path) { recent.insert(recent.begin(), path); }
void Quiet(const std::string&) {}

constexpr uint32_t Delete = TrapDmDeleteDatabase, Find = TrapDmFindDatabase,
                   Create = TrapDmCreateDatabaseFromImage;

std::vector<uint16_t> ScratchWords() {
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i < ScratchAreaBytes; i += 2) words.push_back(uint16_t(DeviceGetWord(ScratchArea + i)));
  return words;
}

bool SameRegisters(const RegisterSnapshot& a, const RegisterSnapshot& b) {
  for (int i = 0; i < 8; ++i)
    if (a.d[i] != b.d[i] || a.a[i] != b.a[i]) return false;
  return a.other_sp == b.other_sp && a.sr == b.sr && a.pc == b.pc && a.intmask == b.intmask;
}

class FirmwareInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom")
                   << ", hello.prc); skipped";
    hello_ = FirmwareFile("hello.prc").string();
    const std::string rom = FirmwareFile("demo.rom").string();
    SetRomFileName(rom.c_str());
    ASSERT_EQ(EmulatorInit(1024), 0);
    started_ = true;
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot
    recent.clear();
    AddRecentAppHook = RememberPath;
    ShowLoadMessage = Quiet;
  }
  void TearDown() override {
    if (started_) EmulatorStop();
  }

  // Brings the device to rest on a system call, as the debugger would hold it there.
  void HoldAtSystemCall() {
    SetExceptionCatch(47, 1);
    bool stopped = EmulatorWaitStoppedFor(5000);
    SetExceptionCatch(47, 0);
    ASSERT_TRUE(stopped) << "the firmware made no system call";
    ASSERT_EQ(EmulatorGetRunState(), RunException + 47);
  }

  // Installs while the device is held on a system call, and checks that its registers and
  // scratch memory come back as they were and that it then runs on.
  LoadResult InstallHeld(const std::string& path) {
    LoadResult result;
    HoldAtSystemCall();
    if (HasFatalFailure()) return result;
    RegisterSnapshot before{}, after{};
    GetCpuRegisters(&before);
    const std::vector<uint16_t> scratch = ScratchWords();
    result = InstallApplicationFile(path);
    GetCpuRegisters(&after);
    EXPECT_TRUE(SameRegisters(before, after)) << "registers changed by installing " << path;
    EXPECT_EQ(ScratchWords(), scratch) << "scratch area changed by installing " << path;
    EXPECT_TRUE(EmulatorIsStopped());
    ExpectRunsOn();
    return result;
  }

  // The device runs on: it keeps running, and executes instructions meanwhile (the count
  // is brought up to date when the emulation stops).
  void ExpectRunsOn() {
    const uint64_t count = CpuInstructionCount();
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(EmulatorGetRunState(), RunRunning);
    EXPECT_FALSE(EmulatorIsStopped());
    EmulatorStop();
    EXPECT_GT(CpuInstructionCount(), count + 1000) << "the device does not run on";
    EmulatorGo();
  }

  // The id DmFindDatabase gives for a name (0 when absent), asked while held on a call.
  uint32_t FindDatabase(const std::string& name) {
    HoldAtSystemCall();
    std::vector<uint8_t> image(name.begin(), name.end());
    image.resize(DatabaseHeaderBytes, 0);
    std::vector<uint8_t> block = BuildImageBlock(image);
    SetHostWindow(block.data(), block.size());
    uint32_t id = 0;
    {
      DeviceCall call;
      call.PushLong(ImageDeviceAddress);
      call.PushWord(0);
      EXPECT_EQ(call.CallTrap(TrapDmFindDatabase), DeviceCallStatus::Returned);
      id = call.CallResult();
    }
    SetHostWindow(nullptr, 0);
    EmulatorGo();
    return id;
  }

  std::string HelloName() { return DatabaseImageName(ReadFile(hello_)); }

  TempDirectory dir_;
  std::string hello_;
  bool started_ = false;
};

TEST_F(FirmwareInstall, InstallThenReplace) {
  LoadResult first = InstallHeld(hello_);
  EXPECT_TRUE(first.installed) << first.message;
  EXPECT_EQ(first.message, "Application loaded successfully!");
  EXPECT_EQ(first.calls, (std::vector<InstallCall>{{Find, 0}, {Create, 0}}));
  const uint32_t id = FindDatabase(HelloName());
  EXPECT_NE(id, 0u);

  // Again, the ordinary way: the loader itself stops the running device at a system call.
  ASSERT_TRUE(LoadApplicationAndRemember(hello_));
  EXPECT_EQ(recent, std::vector<std::string>{hello_});
  ExpectRunsOn();

  LoadResult again = InstallHeld(hello_);
  EXPECT_TRUE(again.installed) << again.message;
  ASSERT_EQ(again.calls.size(), 3u);
  EXPECT_EQ(again.calls[0].trap_word, Find);
  EXPECT_NE(again.calls[0].result, 0u);
  EXPECT_EQ(again.calls[1], (InstallCall{Delete, 0}));
  EXPECT_EQ(again.calls[2], (InstallCall{Create, 0}));
}

// While a GDB client's history is recorded an install would change the machine behind it (and
// run the device on under the client): it is refused, with the reason, on a device held at a
// system call as on a running one, and nothing is installed. Once the history ends, it goes.
TEST_F(FirmwareInstall, RefusedWhileAHistoryIsRecorded) {
  HoldAtSystemCall();
  ASSERT_FALSE(HasFatalFailure());
  ConfigureHistory(true, 16, false);
  HistoryBegin();
  const uint64_t instructions = CpuInstructionCount();
  const LoadResult held = InstallApplicationFile(hello_);
  EXPECT_FALSE(held.installed);
  EXPECT_EQ(held.message,
            "A GDB client is attached and the device's history is being recorded, so nothing was "
            "installed. Detach the client before loading an application.");
  EXPECT_TRUE(held.calls.empty());
  EXPECT_EQ(CpuInstructionCount(), instructions) << "the device ran";
  EXPECT_EQ(EmulatorGetRunState(), RunException + 47);
  EmulatorGo();
  const LoadResult running = InstallApplicationFile(hello_);
  EXPECT_EQ(running.message, held.message);
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  EmulatorStop();
  HistoryEnd();
  ConfigureHistory(false, DefaultHistoryMegabytes, false);
  EmulatorGo();
  EXPECT_EQ(FindDatabase(HelloName()), 0u);
  const LoadResult after = InstallApplicationFile(hello_);
  EXPECT_TRUE(after.installed) << after.message;
}

TEST_F(FirmwareInstall, RunningApplicationIsKept) {
  ASSERT_TRUE(InstallHeld(hello_).installed);
  const uint32_t id = FindDatabase(HelloName());
  // An application button launches the first installed application.
  ButtonEvent(1, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ButtonEvent(0, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  LoadResult result = InstallHeld(hello_);
  EXPECT_FALSE(result.installed);
  EXPECT_EQ(result.message,
            "That application is currently in use.\nSwitch to another application before loading.");
  ASSERT_EQ(result.calls.size(), 2u);
  EXPECT_EQ(result.calls[1].trap_word, Delete);
  EXPECT_EQ(result.calls[1].result & 0xFFFF, DeviceErrorDatabaseOpen);
  EXPECT_EQ(FindDatabase(HelloName()), id) << "the running application's database was replaced";
}

TEST_F(FirmwareInstall, StorageRunsOutWithTheTooLargeMessage) {
  // Distinct large applications until the device's storage is full.
  LoadResult result;
  int installed = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string path = (dir_.path() / ("big" + std::to_string(i) + ".prc")).string();
    WriteFile(path, MakeApp("Big" + std::to_string(i), 60000));
    result = InstallHeld(path);
    if (!result.installed) break;
    ++installed;
  }
  EXPECT_GT(installed, 0);
  EXPECT_FALSE(result.installed);
  EXPECT_EQ(result.message, "That application is too large to be loaded into Dynamic RAM right now.");
}

TEST_F(FirmwareInstall, MissingAndDamagedFilesLeaveDeviceAndRecentListAlone) {
  std::vector<uint8_t> app = ReadFile(hello_);
  ASSERT_GT(app.size(), DatabaseHeaderBytes + 10);
  std::vector<uint8_t> truncated(app.begin(), app.begin() + 50);
  std::vector<uint8_t> offsets_past_end = app;
  PutBig(offsets_past_end, 78 + 6, uint32_t(app.size() + 1000), 4);
  std::vector<uint8_t> unterminated_name = app;
  std::fill(unterminated_name.begin(), unterminated_name.begin() + 32, 'Z');
  WriteFile("truncated.prc", truncated);
  WriteFile("offsets.prc", offsets_past_end);
  WriteFile("name.prc", unterminated_name);
  for (const char* path : {"missing.prc", "truncated.prc", "offsets.prc", "name.prc"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(LoadApplicationAndRemember(path));
    EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  }
  EXPECT_TRUE(recent.empty());
  ExpectRunsOn();
  EXPECT_EQ(FindDatabase(HelloName()), 0u);
}

}  // namespace
