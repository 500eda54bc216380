// Headless runs of a tiny ROM: the time limit, signals, the summary and the RAM image.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>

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
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    fs::remove("pilot1024.ram");
    std::string command = std::string("timeout --preserve-status -s ") + signal + " 1.5 " + TandemoPath() +
                          " --headless --rom pilot.rom 2>&1 </dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_GT(ExecutedCount(output), 0u) << output;
    EXPECT_EQ(fs::file_size("pilot1024.ram"), 1048576u);
  }
}

}  // namespace
