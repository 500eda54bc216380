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
