// The device's data on disk, as a user and a script see it: one process per RAM image, a save
// that fails is a failed run, start-up errors that say why, and periodic saves that leave a
// whole image behind whenever the process dies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "background_program.h"
#include "eventually.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ImageBytes = 128 * 1024;

// Reset vectors, then "ADDQ.L #1,$10000000.L; BRA.S back" at 0x10C00008: the first RAM long
// counts up for as long as the device runs.
std::vector<uint8_t> CountingRom() {
  std::vector<uint8_t> rom(524288, 0);
  const uint8_t code[] = {0x10, 0x00, 0x10, 0x00, 0x10, 0xC0, 0x00, 0x08,
                          0x52, 0xB9, 0x10, 0x00, 0x00, 0x00, 0x60, 0xF8};
  std::copy(std::begin(code), std::end(code), rom.begin());
  return rom;
}

// The device's first RAM long as the image holds it (16-bit words, low byte first).
uint32_t Counter(const std::vector<uint8_t>& image) {
  if (image.size() < 4) return 0;
  return uint32_t(image[1]) << 24 | uint32_t(image[0]) << 16 | uint32_t(image[3]) << 8 | image[2];
}

ino_t Inode(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

class RamImageSafety : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("pilot.rom", CountingRom()); }
  // A run whose image has a known content to compare with afterwards.
  std::vector<uint8_t> PlantImage() {
    std::vector<uint8_t> image(ImageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    WriteFile("pilot128.ram", image);
    return image;
  }
  static bool Locked(pid_t pid) { return HoldsImageLock(pid, "pilot128.ram"); }
  // Waits until the run holds its image and a periodic save has put a new file in its place.
  static bool AwaitPeriodicSave(const Background& run) {
    // The lock comes first, then the image is created: both before the first save.
    if (!Eventually([&] { return Locked(run.pid()) && Inode("pilot128.ram") != 0; })) return false;
    const ino_t created = Inode("pilot128.ram");
    return Eventually([&] {
      ino_t now = Inode("pilot128.ram");
      return now != 0 && now != created;
    });
  }
  TempDirectory dir;
};

TEST_F(RamImageSafety, ASecondProcessOnALockedImageEndsWithStatusOneAndTouchesNothing) {
  std::vector<uint8_t> planted = PlantImage();
  Background first("--headless --ram-size 128 --autosave 0");
  ASSERT_TRUE(Eventually([&] { return Locked(first.pid()); })) << Background::Output();
  const auto written = fs::last_write_time("pilot128.ram");

  ProgramResult second = RunTandemo("--headless --ram-size 128 --seconds 5");
  EXPECT_EQ(second.status, 1) << second.output;
  EXPECT_NE(second.output.find("Error loading Pilot.RAM file"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("pilot128.ram is in use by another Tandemo (process " +
                               std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(ReadFile("pilot128.ram"), planted);
  EXPECT_EQ(fs::last_write_time("pilot128.ram"), written);

  // Another RAM size is another image: that one starts.
  ProgramResult other = RunTandemo("--headless --ram-size 256 --seconds 0.2");
  EXPECT_EQ(other.status, 0) << other.output;

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << Background::Output();
  EXPECT_GT(Counter(ReadFile("pilot128.ram")), Counter(planted));
}

TEST_F(RamImageSafety, TheLockGoesWithAKilledProcess) {
  Background first("--headless --ram-size 128 --autosave 0");
  ASSERT_TRUE(Eventually([&] { return Locked(first.pid()); })) << Background::Output();
  first.Signal(SIGKILL);
  first.Wait();
  ProgramResult next = RunTandemo("--headless --ram-size 128 --seconds 0.2");
  EXPECT_EQ(next.status, 0) << next.output;
}

TEST_F(RamImageSafety, AnExitSaveThatFailsEndsWithStatusOneAndLeavesTheImageAsItWas) {
  struct Case {
    const char* name;
    rlim_t file_limit;  // a full disk: no file may grow past this
    bool folder_in_the_way;  // the new file beside the image cannot be created
    const char* reason;
  };
  const Case cases[] = {
      {"full disk", ImageBytes / 2, false, "File too large"},
      {"new file cannot be created", 0, true, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> planted = PlantImage();
    Background run("--headless --ram-size 128 --autosave 0", c.file_limit);
    ASSERT_TRUE(Eventually([&] { return Locked(run.pid()); })) << Background::Output();
    const std::string new_file = "pilot128.ram.new" + std::to_string(run.pid());
    if (c.folder_in_the_way) fs::create_directory(new_file);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 1) << Background::Output();
    const std::string output = Background::Output();
    EXPECT_NE(output.find("could not save the RAM image " + (dir.path() / "pilot128.ram").string()),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(new_file), std::string::npos) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_EQ(ReadFile("pilot128.ram"), planted);
    if (c.folder_in_the_way) fs::remove(new_file);
    EXPECT_FALSE(fs::exists(new_file));
  }
}

TEST_F(RamImageSafety, StartUpErrorsGiveTheReasonAndThePathOnASecondLine) {
  struct Case {
    const char* name;
    void (*prepare)();
    const char* first_line;
    const char* reason;
    const char* file;
  };
  const Case cases[] = {
      {"image is a folder", [] { fs::create_directory("pilot128.ram"); },
       "Error loading Pilot.RAM file", "Is a directory", "pilot128.ram"},
      {"image cannot be opened for writing",
       [] { fs::create_symlink("missing-folder/pilot128.ram", "pilot128.ram"); },
       "Error loading Pilot.RAM file", "for writing: No such file or directory", "pilot128.ram"},
      {"no ROM", [] { fs::remove("pilot.rom"); }, "Pilot.ROM file not found",
       "No such file or directory", "pilot.rom"},
      {"short ROM", [] { WriteFile("pilot.rom", std::vector<uint8_t>(1000)); },
       "Error loading Pilot.ROM file", "holds 1000 bytes", "pilot.rom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("pilot128.ram");
    WriteFile("pilot.rom", CountingRom());
    c.prepare();
    ProgramResult r = RunTandemo("--headless --ram-size 128 --seconds 5");
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string text = WithoutSettingsTrace(r.output);
    const std::string first = text.substr(0, text.find('\n'));
    const std::string second = text.substr(first.size() + 1);
    EXPECT_EQ(first, c.first_line) << text;
    EXPECT_NE(second.find(c.reason), std::string::npos) << text;
    EXPECT_NE(second.find((dir.path() / c.file).string()), std::string::npos) << text;
  }
}

// The image on disk is always a whole save: killed at any moment after a periodic save, the
// process leaves exactly what that save wrote (or a later whole save).
TEST_F(RamImageSafety, AKilledProcessLeavesTheLastPeriodicSave) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove("pilot128.ram");
    Background run("--headless --ram-size 128 --autosave 1");
    ASSERT_TRUE(AwaitPeriodicSave(run)) << Background::Output();
    const std::vector<uint8_t> save = ReadFile("pilot128.ram");
    ASSERT_EQ(save.size(), ImageBytes);
    EXPECT_GT(Counter(save), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1500));
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), -SIGKILL);
    const std::vector<uint8_t> left = ReadFile("pilot128.ram");
    ASSERT_EQ(left.size(), ImageBytes);
    // Either the save read above, or a later one that was complete. The inode cannot
    // tell them apart: a later save may be given the number of one it replaced.
    if (left != save) {
      EXPECT_GT(Counter(left), Counter(save));
    }
  }
}

TEST_F(RamImageSafety, PeriodicSavesGoOnWhileTheDeviceSleepsInStop) {
  // "ADDQ.L #1,$10000000.L; STOP #$2700": counts once, then sleeps with no interrupt to wake it.
  std::vector<uint8_t> rom = CountingRom();
  const uint8_t stop[] = {0x4E, 0x72, 0x27, 0x00};
  std::copy(std::begin(stop), std::end(stop), rom.begin() + 14);
  WriteFile("pilot.rom", rom);
  Background run("--headless --ram-size 128 --autosave 1");
  ASSERT_TRUE(AwaitPeriodicSave(run)) << Background::Output();
  EXPECT_EQ(Counter(ReadFile("pilot128.ram")), 1u);
}

TEST_F(RamImageSafety, WithAutosaveOffTheImageIsWrittenOnlyAtExit) {
  Background run("--headless --ram-size 128 --autosave 0");
  ASSERT_TRUE(Eventually([&] { return Locked(run.pid()) && Inode("pilot128.ram") != 0; }))
      << Background::Output();
  const ino_t created = Inode("pilot128.ram");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(Inode("pilot128.ram"), created);
  EXPECT_EQ(Counter(ReadFile("pilot128.ram")), 0u);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0) << Background::Output();
  EXPECT_GT(Counter(ReadFile("pilot128.ram")), 0u);
}

}  // namespace
