// Reading and writing the ROM and RAM image files.
#include <gtest/gtest.h>

#include <filesystem>

#include "hardware/host_access.h"
#include "hardware/memory.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> RomBytesWith(size_t size, uint8_t first = 0x12, uint8_t second = 0x34) {
  std::vector<uint8_t> rom(size, 0);
  // The empty ROM case asks for size 0, where storing the two marker bytes would write outside the
  // vector.
  if (size >= 2) rom[0] = first, rom[1] = second;
  return rom;
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override { SetRomFileName("pilot.rom"); }
  TempDirectory dir;
};

TEST_F(Images, FreshStartCreatesAZeroRamImage) {
  WriteFile("pilot.rom", RomBytesWith(RomBytes));
  ASSERT_EQ(MemoryInit(1024), 0);
  ASSERT_TRUE(fs::exists("pilot1024.ram"));
  // Nothing has been saved yet, so the file comes from MemoryInit itself, at its full 1024 * 1024
  // bytes.
  std::vector<uint8_t> ram = ReadFile("pilot1024.ram");
  ASSERT_EQ(ram.size(), 1048576u);
  EXPECT_EQ(std::count(ram.begin(), ram.end(), 0), 1048576);
  EXPECT_EQ(DeviceGetLong(0x10000000), 0u);
}

TEST_F(Images, ShortImageIsExtendedKeepingItsBytes) {
  std::vector<uint8_t> old(600 * 1024, 0);
  // The RAM image keeps the low byte of each word first, so 34 12 must read back as 0x1234 after
  // the file grows from 600 KB to 1024 KB.
  old[0] = 0x34, old[1] = 0x12;
  WriteFile("pilot1024.ram", old);
  WriteFile("pilot.rom", RomBytesWith(RomBytes));
  ASSERT_EQ(MemoryInit(1024), 0);
  EXPECT_EQ(fs::file_size("pilot1024.ram"), 1048576u);
  EXPECT_EQ(DeviceGetWord(0x10000000), 0x1234u);
}

TEST_F(Images, LongerImageIsUsedAndSavedAtTheRamSize) {
  std::vector<uint8_t> old(200 * 1024, 0xAA);
  WriteFile("pilot128.ram", old);
  WriteFile("pilot.rom", RomBytesWith(RomBytes));
  ASSERT_EQ(MemoryInit(128), 0);
  EXPECT_EQ(DeviceGetWord(0x1001FFFE), 0xAAAAu);
  // Loading leaves the longer file as it is; only the save below cuts it to 128 KB.
  EXPECT_EQ(fs::file_size("pilot128.ram"), 200u * 1024);
  DevicePutWord(0x10000000, 0x1234);
  ASSERT_TRUE(SaveRamImage());
  std::vector<uint8_t> saved = ReadFile("pilot128.ram");
  ASSERT_EQ(saved.size(), 128u * 1024);
  EXPECT_EQ(saved[0], 0x34);  // device word 0x1234 is stored least significant byte first
  EXPECT_EQ(saved[1], 0x12);
  EXPECT_FALSE(fs::exists("pilot128.ram.new"));
}

TEST_F(Images, RomIsDeviceByteOrderAndOnlyItsFirstHalfMegabyteCounts) {
  std::vector<uint8_t> rom = RomBytesWith(2 * RomBytes);
  // This is the first byte past the half that counts. If the second half were loaded over the
  // first, the word at 0x10C00000 would read 0x7700.
  rom[RomBytes] = 0x77;
  WriteFile("pilot.rom", rom);
  ASSERT_EQ(MemoryInit(128), 0);
  EXPECT_EQ(DeviceGetWord(0x10C00000), 0x1234u);
  EXPECT_EQ(RomImage[0], 0x1234);
}

TEST_F(Images, StartUpErrors) {
  struct Case {
    const char* what;
    uint32_t ram_kb;
    long rom_size;  // -1: no ROM file, -2: a directory
    int error;
    bool ram_file_created;
  };
  // The two large sizes are 2^32 and 2^41 bytes, which both become 0 in a 32-bit byte count.
  // Rejected sizes leave no file behind, while the ROM errors come after the RAM image has been
  // created.
  const Case cases[] = {
      {"RAM size not a power of two", 1000, RomBytes, RamLoadError, false},
      {"RAM size zero", 0, RomBytes, RamLoadError, false},
      {"huge RAM size", 1u << 22, RomBytes, RamLoadError, false},
      {"RAM size that overflows", 0x80000000u, RomBytes, RamLoadError, false},
      {"missing ROM, RAM prepared first", 128, -1, RomNotFound, true},
      {"short ROM", 128, RomBytes - 1, RomLoadError, true},
      {"empty ROM", 128, 0, RomLoadError, true},
      {"ROM is a directory", 128, -2, RomLoadError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory, so an image made by one case is not counted in the next.
    TempDirectory inner;
    if (c.rom_size >= 0) WriteFile("pilot.rom", RomBytesWith(size_t(c.rom_size)));
    if (c.rom_size == -2) fs::create_directory("pilot.rom");
    EXPECT_EQ(MemoryInit(c.ram_kb), c.error);
    bool any_ram = false;
    for (auto& entry : fs::directory_iterator(inner.path()))
      any_ram |= entry.path().extension() == ".ram";
    EXPECT_EQ(any_ram, c.ram_file_created);
  }
}

TEST_F(Images, RamImageThatIsADirectoryIsAnError) {
  WriteFile("pilot.rom", RomBytesWith(RomBytes));
  fs::create_directory("pilot1024.ram");
  EXPECT_EQ(MemoryInit(1024), RamLoadError);
}

TEST_F(Images, FailedSaveIsReportedAndLeavesTheOldImage) {
  WriteFile("pilot.rom", RomBytesWith(RomBytes));
  ASSERT_EQ(MemoryInit(128), 0);
  // MemoryInit has created this file, and it must go before a directory can take its name.
  fs::remove("pilot128.ram");
  fs::create_directory("pilot128.ram");  // the image cannot be replaced
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveRamImage());
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("pilot128.ram"), std::string::npos) << message;
  // Dropping everything up to the first space removes the prefix of the printed line, which leaves
  // the error text and its newline.
  EXPECT_EQ(RamImageSaveError() + "\n", message.substr(message.find(' ') + 1));
  EXPECT_TRUE(fs::is_directory("pilot128.ram"));
  for (const auto& entry : fs::directory_iterator("."))  // the new file beside is gone too
    EXPECT_EQ(entry.path().filename().string().rfind("pilot128.ram.new", 0), std::string::npos)
        << entry.path();
}

TEST(MemoryErrors, Texts) {
  EXPECT_STREQ(MemoryErrorText[RomNotFound], "Pilot.ROM file not found");
  EXPECT_STREQ(MemoryErrorText[RomLoadError], "Error loading Pilot.ROM file");
  EXPECT_STREQ(MemoryErrorText[RamLoadError], "Error loading Pilot.RAM file");
}

}  // namespace
