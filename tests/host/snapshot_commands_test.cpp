// The window's "Save state..." and "Load state...": the emulation is held for the work
// and runs on afterwards, and a refused file is reported and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "control/emulator.h"
#include "control/history.h"
#include "control/snapshot.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"
#include "host/message_boxes.h"
#include "host/snapshot_commands.h"
#include "temp_dir.h"

namespace {

std::string asked_path;
std::string notice;

std::string AnswerPath(QWidget*, bool) { return asked_path; }
void RecordNotice(QWidget*, const char* text) { notice = text; }

// Stands in for the run loop: busy until a stop is asked for, touching the RAM as it goes
// so that a command working on a running machine would be seen by the sanitizers.
void BusyRun() {
  while (RunState.load() == RunRunning) {
    RamImage[0x100] = uint16_t(RamImage[0x100] + 1);
    std::this_thread::yield();
  }
}
void NoReset() {}

TEST(SnapshotCommands, SaveAndLoadHoldTheRunningEmulationAndLetItRunOn) {
  TempDirectory dir;
  MemoryInitBlank(16384);
  HardwareReset();
  CpuReset();
  SetEmulationHooks({BusyRun, NoReset});
  StartEmulationThread();
  auto* const ask = AskSnapshotPath;
  auto* const show = ShowNotice;
  AskSnapshotPath = AnswerPath;
  ShowNotice = RecordNotice;

  EmulatorGo();
  asked_path = std::string("state.tsnap");
  SaveStateCommand(nullptr);
  EXPECT_EQ(notice, "");
  EXPECT_FALSE(EmulatorIsStopped());

  EmulatorStop();
  RamImage[0x40] = 0xBEEF;  // changed after the save

  EmulatorGo();
  LoadStateCommand(nullptr);
  EXPECT_EQ(notice, "");
  EXPECT_FALSE(EmulatorIsStopped());
  EmulatorStop();
  EXPECT_NE(RamImage[0x40], 0xBEEF);

  // A refusal: reported with the file's name and reason; the machine is unchanged.
  RamImage[0x40] = 0xBEEF;
  const std::vector<uint8_t> live = EncodeSnapshot();
  asked_path = std::string(".");  // a folder
  LoadStateCommand(nullptr);
  EXPECT_EQ(notice, "Could not load the state from .: it is a folder");
  EXPECT_TRUE(EncodeSnapshot() == live);

  // Cancelling the dialog does nothing.
  notice.clear();
  asked_path.clear();
  SaveStateCommand(nullptr);
  EXPECT_EQ(notice, "");

  AskSnapshotPath = ask;
  ShowNotice = show;
  SetEmulationHooks({CpuRun, CpuReset});
}

TEST(SnapshotCommands, ASavedNameWithoutExtensionGetsTheSnapshotOne) {
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"s1", "s1.tsnap"},
      {"/home/me/s1", "/home/me/s1.tsnap"},
      {"/home/me.d/s1", "/home/me.d/s1.tsnap"},  // a dot in a folder is not the file's
      {"/home/me/.s1", "/home/me/.s1.tsnap"},    // nor is the dot of a hidden file
      {"s1.tsnap", "s1.tsnap"},
      {"s1.bak", "s1.bak"},
      {"run.2.tsnap", "run.2.tsnap"},
      {"/home/me/", "/home/me/"},  // a folder: refused by the save as it stands
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapshotSavePath(c.chosen), c.saved) << c.chosen;
}

// A blank machine, with the window's questions answered by asked_path and its notices
// kept in `notice`.
class SnapshotDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryInitBlank(16384);
    HardwareReset();
    CpuReset();
    AskSnapshotPath = AnswerPath;
    ShowNotice = RecordNotice;
    notice.clear();
  }
  void TearDown() override {
    AskSnapshotPath = ask;
    ShowNotice = show;
  }
  TempDirectory dir;
  decltype(AskSnapshotPath) const ask = AskSnapshotPath;
  decltype(ShowNotice) const show = ShowNotice;
};

TEST_F(SnapshotDialogs, SaveWritesTheNameWithTheExtensionThatLoadFinds) {
  asked_path = "s1";
  SaveStateCommand(nullptr);
  EXPECT_EQ(notice, "");
  EXPECT_TRUE(std::filesystem::is_regular_file("s1.tsnap"));
  EXPECT_FALSE(std::filesystem::exists("s1"));
  asked_path = "s1.tsnap";
  LoadStateCommand(nullptr);
  EXPECT_EQ(notice, "");
}

// While a GDB client's history is recorded, a state loaded from the window would change the
// machine behind it: refused with the reason, and the machine is as it was.
TEST_F(SnapshotDialogs, LoadingIsRefusedWhileAHistoryIsRecorded) {
  asked_path = "s2";
  SaveStateCommand(nullptr);
  ASSERT_EQ(notice, "");
  RamImage[0x40] = 0xBEEF;  // changed after the save
  ConfigureHistory(true, 16, false);
  HistoryBegin();
  asked_path = "s2.tsnap";
  LoadStateCommand(nullptr);
  EXPECT_EQ(notice,
            "A GDB client is attached and the device's history is being recorded. Detach the "
            "client before loading a state.");
  HistoryEnd();
  ConfigureHistory(false, DefaultHistoryMegabytes, false);
  EXPECT_EQ(RamImage[0x40], 0xBEEF);
  notice.clear();
  LoadStateCommand(nullptr);
  EXPECT_EQ(notice, "");
  EXPECT_NE(RamImage[0x40], 0xBEEF);
}

}  // namespace
