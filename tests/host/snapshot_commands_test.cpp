// The window's "Save state..." and "Load state...": the emulation is held for the work
// and runs on afterwards, and a refused file is reported and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "control/emulator.h"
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

}  // namespace
