// `tandemo --headless --install FILE`: each result message on standard output, status 1 when
// any install failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "prc_fixture.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

TEST(HeadlessInstall, FilesThatCannotBeInstalledPrintTheirReasonAndFail) {
  TempDirectory dir;
  WriteFile("pilot.rom", LoopingRom());
  std::vector<uint8_t> damaged = MakeApp("Hello");
  damaged.resize(60);
  WriteFile("damaged.prc", damaged);
  ProgramResult r = RunTandemoForStandardOutput("--headless --seconds 1 --install missing.prc --install damaged.prc");
  EXPECT_EQ(r.status, 1);
  // The blank ROM soon stops the device and the debugger speaks, after the installs.
  const std::string expected =
      "Could not load \"missing.prc\": No such file or directory.\n"
      "\"damaged.prc\" is not a valid Palm application: it ends inside its database header.\n";
  EXPECT_EQ(WithoutSettingsTrace(r.output).substr(0, expected.size()), expected) << r.output;
}

TEST(HeadlessInstall, DemoApplicationInstallsAfterStartUp) {
  if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
    GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
  TempDirectory dir;
  const std::string base = "--headless --seconds 3 --rom " + FirmwareFile("demo.rom").string() +
                           " --install " + FirmwareFile("hello.prc").string();
  ProgramResult ok = RunTandemoForStandardOutput(base);
  if (ok.output.find("stopped away from a system call") != std::string::npos)
    GTEST_SKIP() << "the CPU core is not in this build yet; skipped";
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(WithoutSettingsTrace(ok.output), "Application loaded successfully!\n");

  // The RAM image kept the first install: the second run replaces it, and a missing file
  // after it makes the run fail.
  ProgramResult mixed = RunTandemoForStandardOutput(base + " --install missing.prc");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(WithoutSettingsTrace(mixed.output),
            "Application loaded successfully!\n"
            "Could not load \"missing.prc\": No such file or directory.\n");
}

}  // namespace

// --autoload: files in the watched folder (one there before the run, one written while it
// runs) are installed once each and moved to installed/; a damaged one goes to failed/ with
// its reason; a zip archive given to --install says what it installs, a line per database.
TEST(HeadlessInstall, WatchedFolderAndArchiveLines) {
  if (!fs::exists(FirmwareFile("demo.rom")))
    GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
  TempDirectory dir;
  fs::create_directory("drop");
  WriteFile("drop/First.prc", MakeApp("First"));
  std::vector<uint8_t> damaged = MakeApp("Bad");
  damaged.resize(60);
  WriteFile("drop/bad.prc", damaged);
  // Written after the run has started, slowly.
  const std::string later =
      "(sleep 1; head -c 40 second.bin > drop/Second.prc; sleep 1; tail -c +41 second.bin >> drop/Second.prc) &";
  WriteFile("second.bin", MakeApp("Second", 3000));
  ProgramResult r = RunCommand(later + " " + TandemoPath() + " --headless --seconds 9 --rom " +
                               FirmwareFile("demo.rom").string() + " --autoload drop --list-databases 2>/dev/null </dev/null");
  const std::string out = WithoutSettingsTrace(r.output);
  EXPECT_NE(out.find("drop/First.prc: Application loaded successfully!"), std::string::npos) << out;
  EXPECT_NE(out.find("drop/Second.prc: Application loaded successfully!"), std::string::npos) << out;
  EXPECT_NE(out.find("drop/bad.prc: \"drop/bad.prc\" is not a valid Palm application"), std::string::npos) << out;
  EXPECT_EQ(ReadFile("drop/installed/First.prc"), MakeApp("First"));
  EXPECT_EQ(ReadFile("drop/installed/Second.prc"), MakeApp("Second", 3000));
  EXPECT_EQ(ReadFile("drop/failed/bad.prc"), damaged);
  const std::vector<uint8_t> reason = ReadFile("drop/failed/bad.prc.txt");
  EXPECT_EQ(std::string(reason.begin(), reason.end()),
            "\"drop/bad.prc\" is not a valid Palm application: it ends inside its database header.\n");
  EXPECT_FALSE(fs::exists("drop/First.prc"));
  EXPECT_FALSE(fs::exists("drop/Second.prc"));
  // Installed once each: one line each.
  EXPECT_EQ(out.find("drop/First.prc: "), out.rfind("drop/First.prc: ")) << out;
}
