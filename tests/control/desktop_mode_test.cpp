// `tandemo --desktop`: working files in the user's data folder, the ROM looked for there,
// paths on the command line meant from where Tandemo was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program with and without --desktop and checks which folder its ROM and RAM image
// are taken from and left in. Run starts it in "start" with the XDG folders pointed into the
// temporary folder, while the tests name files relative to that temporary folder itself. The
// fixture needs the demo firmware and skips its tests without it.
fs::path DemoRom() { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / "demo.rom"; }

class DesktopMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DemoRom())) GTEST_SKIP() << "the demo firmware is not built; skipped";
    fs::create_directories("start");
    fs::create_directories("config");
  }
  // Runs in the folder "start" with XDG_DATA_HOME at "data".
  ProgramResult Run(const std::string& arguments) {
    const std::string base = dir.path().string();
    // The cd happens in the child's shell, so the test's own current folder stays where it was.
    return RunCommand("cd '" + base + "/start' && env XDG_DATA_HOME='" + base + "/data' " +
                      "XDG_CONFIG_HOME='" + base + "/config' XDG_RUNTIME_DIR= " + TandemoPath() +
                      " " + arguments + " 2>&1 </dev/null");
  }
  TempDirectory dir;
};

TEST_F(DesktopMode, TheUsersRomAndRamImageLiveInTheDataFolder) {
  fs::create_directories("data/tandemo");
  fs::copy_file(DemoRom(), "data/tandemo/pilot.rom");
  ProgramResult r = Run("--desktop --headless --seconds 1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists("data/tandemo/pilot1024.ram"));
  EXPECT_FALSE(fs::exists("start/pilot1024.ram"));
  EXPECT_EQ(r.output.find("demo firmware"), std::string::npos) << r.output;
  // The test made this folder with default permissions, so the program has to take group and other
  // access away from an existing folder too.
  EXPECT_EQ(fs::status("data/tandemo").permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

TEST_F(DesktopMode, ARomNamedOnTheCommandLineIsFoundFromTheStartingFolder) {
  fs::copy_file(DemoRom(), "start/mine.rom");
  ProgramResult r = Run("--desktop --headless --seconds 1 --rom mine.rom");
  EXPECT_EQ(r.status, 0) << r.output;
  // Nothing created "data" beforehand; the program makes the folder itself.
  EXPECT_TRUE(fs::exists("data/tandemo/pilot1024.ram"));
}

TEST_F(DesktopMode, WithoutTheOptionTheCurrentFolderIsUsedAsBefore) {
  ProgramResult missing = Run("--headless --seconds 1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("Pilot.ROM file not found"), std::string::npos) << missing.output;
  fs::copy_file(DemoRom(), "start/pilot.rom");
  ProgramResult r = Run("--headless --seconds 1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists("start/pilot1024.ram"));
  EXPECT_FALSE(fs::exists("data"));
}

}  // namespace
