// Headless runs of a tiny ROM: the time limit, signals, the summary and the RAM image.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>

#include "background_program.h"
#include "eventually.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

// The N of the summary line "executed N instructions in S s, R MIPS", else 0.
uint64_t ExecutedCount(const std::string& output) {
  size_t at = output.find("executed ");
  if (at == std::string::npos) return 0;
  char* end = nullptr;
  uint64_t n = std::strtoull(output.c_str() + at + 9, &end, 10);
  return std::string(end).rfind(" instructions in ", 0) == 0 &&
                 output.find(" MIPS", at) != std::string::npos
             ? n
             : 0;
}

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("pilot.rom", LoopingRom()); }
  TempDirectory dir;
};

TEST_F(HeadlessRun, RunsForTheGivenTimeThenSavesRam) {
  ProgramResult r = RunTandemo("--headless --seconds 0.3 --ram-size 128");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(ExecutedCount(r.output), 1000u) << r.output;
  std::vector<uint8_t> ram = ReadFile("pilot128.ram");
  ASSERT_EQ(ram.size(), 128u * 1024);
  EXPECT_EQ(ram[0], 0x34);  // the device's word 0x1234, least significant byte first
  EXPECT_EQ(ram[1], 0x12);
}

TEST_F(HeadlessRun, SignalsEndTheRunNormally) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove("pilot1024.ram");
    Background run("--headless --rom pilot.rom --autosave 0");
    ASSERT_TRUE(Eventually([&] { return HoldsImageLock(run.pid(), "pilot1024.ram"); }))
        << Background::Output();
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), 0) << Background::Output();
    EXPECT_GT(ExecutedCount(Background::Output()), 0u) << Background::Output();
    EXPECT_EQ(fs::file_size("pilot1024.ram"), 1048576u);
  }
}

TEST_F(HeadlessRun, AStopOfTheDeviceOpensTheDebuggerWhoseEndOfInputEndsTheRun) {
  std::vector<uint8_t> rom = LoopingRom();
  rom[16] = 0x4A, rom[17] = 0xFC;  // the breakpoint word in place of the loop
  WriteFile("pilot.rom", rom);
  ProgramResult r = RunTandemo("--headless --seconds 30");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("debugging..."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("10c00010"), std::string::npos) << r.output;
}

}  // namespace
