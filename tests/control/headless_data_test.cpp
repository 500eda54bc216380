// `tandemo --headless` with --list-databases, --export, --backup and --type on the demo
// firmware: the table and the reports on standard output and the failures on standard error,
// the files in their folders (made when missing), the run ending by itself once done, and
// status 1 when anything failed.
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
      " --install tools.prc --list-databases --export Tools out/new --backup bk");
  // Neither folder exists: both are made.
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string out = WithoutSettingsTrace(r.output);
  EXPECT_NE(out.find("Name                             Type  Creator"), std::string::npos) << out;
  EXPECT_NE(out.find("Tools"), std::string::npos) << out;
  EXPECT_NE(out.find("Exported \"Tools\" to out/new/Tools.prc."), std::string::npos) << out;
  EXPECT_NE(out.find("Backed up 2 of 2 databases to bk."), std::string::npos) << out;
  EXPECT_EQ(ReadFile("out/new/Tools.prc"), MakeApp("Tools"));
  EXPECT_EQ(ReadFile("bk/Tools.prc"), MakeApp("Tools"));

  // Into an existing folder, twice: the second file gets a numbered name.
  fs::create_directory("out");
  for (int i = 0; i < 2; ++i) {
    ProgramResult e = RunTandemoForStandardOutput(rom_ + " --export Tools out");
    EXPECT_EQ(e.status, 0) << e.output;
  }
  EXPECT_EQ(ReadFile("out/Tools.prc"), MakeApp("Tools"));
  EXPECT_EQ(ReadFile("out/Tools (2).prc"), MakeApp("Tools"));
}

TEST_F(HeadlessData, FailuresGoToStandardErrorAndEndWithStatusOne) {
  WriteFile("tools.prc", MakeApp("Tools"));
  WriteFile("plain", {'x'});
  ASSERT_EQ(RunTandemoForStandardOutput(rom_ + " --install tools.prc --list-databases").status, 0);
  const struct {
    std::string arguments;
    std::string error;  // on standard error, and not on standard output
    std::string done;   // on standard output, when part of the work was done
  } cases[] = {
      {"--export Nothing out", "The database \"Nothing\" is not on the device.\n", ""},
      {"--export Tools plain", "The folder plain cannot be used: it is not a folder.\n", ""},
      {"--export Tools plain/sub", "The folder plain/sub cannot be used: Not a directory.\n", ""},
      {"--backup plain/sub --export Tools ok",
       "The folder plain/sub cannot be used: Not a directory.\n",
       "Exported \"Tools\" to ok/Tools.prc.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramResult out = RunTandemoForStandardOutput(rom_ + " " + c.arguments);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(WithoutSettingsTrace(out.output), c.done);
    ProgramResult err = RunTandemoForStandardError(rom_ + " " + c.arguments);
    EXPECT_EQ(err.status, 1);
    EXPECT_NE(err.output.find(c.error), std::string::npos) << err.output;
  }
}

TEST_F(HeadlessData, TypedTextIsReported) {
  ProgramResult r = RunTandemoForStandardOutput(rom_ + " --seconds 3 --type 'H\xC3\xA9llo \xE2\x98\x83'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(WithoutSettingsTrace(r.output),
            "Typed 7 characters. 1 character has no equivalent on the device and was sent as \"?\".\n");
}

}  // namespace
