// Snapshot files: a refused file leaves the machine exactly as it was, and whole runs of
// the program with --instructions, --save-state and --load-state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/snapshot.h"
#include "cpu/cpu.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/host_access.h"
#include "hardware/input.h"
#include "hardware/memory.h"
#include "hardware/register_map.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t SmallRam = 16384;

// A ROM block whose first word is `mark`, so that two such ROMs hash differently.
std::unique_ptr<uint16_t[]> MarkedRom(uint16_t mark) {
  auto rom = std::make_unique<uint16_t[]>(RomBytes / 2);
  rom[0] = mark;
  return rom;
}

// A stopped machine with something in every section: RAM, registers in STOP with the
// user stack active, keys queued, the pen down, timer 2 and the UART receiver on.
void BuildMachine(uint32_t ram_bytes, uint16_t rom_mark, uint32_t seed) {
  MemoryInitBlank(ram_bytes);
  InstallRom(MarkedRom(rom_mark));
  HardwareReset();
  CpuReset();
  for (uint32_t k = 0; k < ram_bytes / 2; ++k) RamImage[k] = uint16_t(k * 40503u + seed);
  RegisterSnapshot r{};
  GetCpuRegisters(&r);
  for (int i = 0; i < 8; ++i) r.d[i] = seed * uint32_t(i + 1), r.a[i] = RamBase + 64 * uint32_t(i);
  r.other_sp = RamBase + 0x800;
  r.sr = 0x0404;  // user mode, interrupt mask 4, zero flag
  r.s = 0, r.z = 1, r.intmask = 4;
  r.pc = RamBase + 0x100;
  SetCpuRegisters(&r);
  SpecialFlags.fetch_or(FlagStop);
  const uint8_t keys[] = {'k', uint8_t(seed)};
  KeyQueue.Replace(keys, 2);
  PenEvent(1, 33, int(seed % 200));
  DevicePutWord(reg::TCTL2, 0x0001);
  DevicePutWord(reg::USTCNT, 0x8000);
}

void ClearMachineInputs() {
  KeyQueue.Replace(nullptr, 0);
  PenEvent(0, 0, 0);
}

struct Refusal {
  const char* name;
  // Writes the refused file "bad" (or not) in the current folder; the live machine is built.
  std::function<void(const std::vector<uint8_t>& good)> make;
  const char* reason;  // a part of the message
};

void Write(const std::vector<uint8_t>& bytes) { WriteFile("bad", bytes); }

TEST(SnapshotRefusal, EachRefusalLeavesTheMachineExactlyAsItWas) {
  TempDirectory dir;
  BuildMachine(SmallRam, 1, 77);
  const std::vector<uint8_t> other_rom = EncodeSnapshot();
  BuildMachine(SmallRam * 2, 2, 77);
  const std::vector<uint8_t> other_ram = EncodeSnapshot();
  BuildMachine(SmallRam, 2, 99);  // the snapshot every case starts from
  const std::vector<uint8_t> good = EncodeSnapshot();
  BuildMachine(SmallRam, 2, 5);   // the live machine: different in every section
  const std::vector<uint8_t> live = EncodeSnapshot();

  const Refusal cases[] = {
      {"another ROM", [&](auto&) { Write(other_rom); }, "another ROM"},
      {"another RAM size", [&](auto&) { Write(other_ram); }, "32 KB of RAM; this device has 16 KB"},
      {"unknown version", [](auto& g) { auto b = g; b[8] = 99; Write(b); }, "format version 99"},
      {"not a snapshot", [](auto&) { Write({'h', 'e', 'l', 'l', 'o'}); }, "not a Tandemo snapshot"},
      {"empty", [](auto&) { Write({}); }, "not a Tandemo snapshot"},
      {"cut after the header", [](auto& g) { Write({g.begin(), g.begin() + 12}); }, "truncated"},
      {"cut in the RAM", [](auto& g) { Write({g.begin(), g.begin() + long(g.size() / 2)}); }, "truncated"},
      {"last byte missing", [](auto& g) { Write({g.begin(), g.end() - 1}); }, "truncated"},
      {"a byte too many", [](auto& g) { auto b = g; b.push_back(0); Write(b); }, "damaged"},
      {"a folder", [](auto&) { fs::create_directory("bad"); }, "folder"},
      {"a missing file", [](auto&) {}, "No such file"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("bad");
    c.make(good);
    std::string error;
    EXPECT_FALSE(LoadSnapshot("bad", &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(EncodeSnapshot() == live);
  }

  // A flipped byte anywhere is caught: every byte, one bit at a time in turn.
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> flipped = good;
    flipped[at] ^= uint8_t(1u << (at % 8));
    std::string error;
    ASSERT_FALSE(ApplySnapshot(flipped, &error)) << "byte " << at;
    ASSERT_FALSE(error.empty());
  }
  EXPECT_TRUE(EncodeSnapshot() == live);

  // The good file itself loads, and the machine is then the one it was taken from.
  WriteFile("good", good);
  std::string error;
  EXPECT_TRUE(LoadSnapshot("good", &error)) << error;
  EXPECT_TRUE(EncodeSnapshot() == good);
  EXPECT_EQ(KeyQueue.Count(), 2);
  ClearMachineInputs();
}

TEST(SnapshotRefusal, AFileThatCannotBeWrittenLeavesTheOldOneAndNoLeftover) {
  TempDirectory dir;
  BuildMachine(SmallRam, 2, 5);
  std::string error;
  ASSERT_TRUE(SaveSnapshot("state", &error)) << error;
  const std::vector<uint8_t> first = ReadFile("state");
  // The new file beside cannot be created.
  const std::string beside = "state.new" + std::to_string(::getpid());
  fs::create_directory(beside);
  RamImage[0] ^= 1;
  EXPECT_FALSE(SaveSnapshot("state", &error));
  EXPECT_NE(error.find("could not save the snapshot state: could not create"), std::string::npos)
      << error;
  EXPECT_TRUE(ReadFile("state") == first);
  EXPECT_TRUE(fs::is_empty(beside));
  ClearMachineInputs();
}

// ---- Whole runs of the program.

class SnapshotRun : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("pilot.rom", LoopingRom()); }
  TempDirectory dir;
};

TEST_F(SnapshotRun, RunsInTwoPartsEndLikeOneRunOfTheirSum) {
  auto run = [](const std::string& args) {
    ProgramResult r = RunTandemo("--headless --ram-size 64 " + args);
    EXPECT_EQ(r.status, 0) << r.output;
    return r;
  };
  ProgramResult whole = run("--instructions 5000 --save-state whole.snap");
  EXPECT_NE(whole.output.find("executed 5000 instructions"), std::string::npos) << whole.output;
  const std::vector<uint8_t> whole_ram = ReadFile("pilot64.ram");

  fs::remove("pilot64.ram");
  run("--instructions 3001 --save-state first.snap");
  ProgramResult second = run("--load-state first.snap --instructions 1999 --save-state second.snap");
  EXPECT_NE(second.output.find("executed 1999 instructions"), std::string::npos) << second.output;
  EXPECT_TRUE(ReadFile("second.snap") == ReadFile("whole.snap"));
  EXPECT_TRUE(ReadFile("pilot64.ram") == whole_ram);
  EXPECT_FALSE(ReadFile("first.snap") == ReadFile("whole.snap"));
}

TEST_F(SnapshotRun, ARefusedStartingSnapshotEndsWithStatusOneBeforeAnythingRunsAndKeepsTheRam) {
  ASSERT_EQ(RunTandemo("--headless --ram-size 64 --instructions 100").status, 0);
  std::vector<uint8_t> ram = ReadFile("pilot64.ram");
  ram[100] = 0x5A;  // marks the image, which the run would otherwise overwrite
  WriteFile("pilot64.ram", ram);
  ASSERT_EQ(RunTandemo("--headless --ram-size 128 --instructions 100 --save-state big.snap").status, 0);

  for (const char* file : {"big.snap", "missing.snap", "."}) {
    SCOPED_TRACE(file);
    ProgramResult r = RunTandemo(std::string("--headless --ram-size 64 --load-state ") + file);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot load the snapshot"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("executed"), std::string::npos) << r.output;
    EXPECT_TRUE(ReadFile("pilot64.ram") == ram);
  }
}

}  // namespace
