// `tandemo --headless` with --list-databases, --export, --backup and --type on the demo
// firmware: the table and the reports on standard output, the files in their folders, the
// run ending by itself once done, and status 1 when anything failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "prc_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

class HeadlessData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
    rom_ = "--headless --rom " + FirmwareFile("demo.rom").string();
  }
  TempDirectory dir_;
  std::string rom_;
};

TEST_F(HeadlessData, ListExportAndBackUpThenEndTheRun) {
  WriteFile("tools.prc", MakeApp("Tools"));
  ProgramResult r = RunTandemoForStandardOutput(
      rom_ + " --install " + FirmwareFile("hello.prc").string() +
      " --install tools.prc --list-databases --export Tools out --backup bk");
  // The out folder does not exist: that export fails, and so does the run; the rest is done.
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string out = WithoutSettingsTrace(r.output);
  EXPECT_NE(out.find("Name                             Type  Creator"), std::string::npos) << out;
  EXPECT_NE(out.find("Tools"), std::string::npos) << out;
  EXPECT_NE(out.find("The folder out cannot be used: No such file or directory."), std::string::npos) << out;
  EXPECT_NE(out.find("Backed up 2 of 2 databases to bk."), std::string::npos) << out;
  EXPECT_TRUE(fs::exists("bk/Tools.prc"));
  EXPECT_EQ(ReadFile("bk/Tools.prc"), MakeApp("Tools"));

  // Into an existing folder, twice: the second file gets a numbered name.
  fs::create_directory("out");
  for (int i = 0; i < 2; ++i) {
    ProgramResult e = RunTandemoForStandardOutput(rom_ + " --export Tools out");
    EXPECT_EQ(e.status, 0) << e.output;
  }
  EXPECT_EQ(ReadFile("out/Tools.prc"), MakeApp("Tools"));
  EXPECT_EQ(ReadFile("out/Tools (2).prc"), MakeApp("Tools"));

  ProgramResult missing = RunTandemoForStandardOutput(rom_ + " --export Nothing out");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(WithoutSettingsTrace(missing.output), "The database \"Nothing\" is not on the device.\n");
}

TEST_F(HeadlessData, TypedTextIsReported) {
  ProgramResult r = RunTandemoForStandardOutput(rom_ + " --seconds 3 --type 'H\xC3\xA9llo \xE2\x98\x83'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(WithoutSettingsTrace(r.output),
            "Typed 7 characters. 1 character has no equivalent on the device and was sent as \"?\".\n");
}

}  // namespace
