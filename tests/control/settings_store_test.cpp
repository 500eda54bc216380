// The per-user settings file: what is read back, what is ignored, what is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test runs with XDG_CONFIG_HOME pointing at its own temporary folder, so the store reads and
// writes a settings.reg there and not the user's. Tests plant raw text with WriteText or WriteKey,
// then look at the result through Read, which applies the reading rules, or through Number and
// Text, which show the stored value itself.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Unset and set-but-empty are different states, so a flag remembers which one to restore. The
    // text is copied because setenv may invalidate the pointer getenv returned.
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_old_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  fs::path File() const { return dir_.path() / "tandemo" / "settings.reg"; }
  void WriteText(const std::string& text) {
    fs::create_directories(File().parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // any read. Binary mode keeps planted bytes such as \r\n as they are.
    std::ofstream(File(), std::ios::binary) << text;
  }
  // A file holding our key with the given value lines.
  void WriteKey(const std::string& lines) { WriteText("[Software\\Test\\Tandemo]\n" + lines); }
  // Replaces trace_ on each call, so it describes the last read only. Google Test allows one
  // stderr capture at a time, so a caller must not have one open.
  Settings Read() {
    Settings s;
    testing::internal::CaptureStderr();
    ReadSettings(&s);
    trace_ = testing::internal::GetCapturedStderr();
    return s;
  }
  // The 4 is the size in bytes of *out. A false result means there is no usable number under that
  // name, which a default from ReadSettings would hide.
  bool Number(const char* name, uint32_t* out) {
    return ReadStoreValue(SettingsKeyPath, name, StoreType::Number, out, 4);
  }
  // *out changes only on success. The buffer must also hold the terminating zero, so the longest
  // text that can come back is SettingsTextSize - 1 characters.
  bool Text(const char* name, std::string* out) {
    char buffer[SettingsTextSize];
    if (!ReadStoreValue(SettingsKeyPath, name, StoreType::String, buffer, sizeof buffer))
      return false;
    *out = buffer;
    return true;
  }

  TempDirectory dir_;
  std::string trace_;  // what ReadSettings wrote on standard error
  std::string old_;
  bool had_old_ = false;
};

TEST_F(SettingsStore, FirstRunGivesDefaultsAndFirstWriteStoresEverythingButEmptyRecents) {
  Settings s = Read();
  EXPECT_EQ(s.Realistic, 1u);
  EXPECT_EQ(s.Scale, 1u);
  EXPECT_EQ(s.FPS, 20u);
  EXPECT_EQ(s.RamSize, 1024u);
  EXPECT_STREQ(s.CommPort, "COM1");
  EXPECT_EQ(s.WindowX, WindowPositionDefault);
  EXPECT_EQ(trace_, "readdata\nreaddata end\n");
  EXPECT_FALSE(fs::exists(File()));

  // Only slot 0 gets a path; slots 1 to 4 stay empty and must be absent from the file, not stored
  // as empty strings.
  std::strcpy(s.PrcMru[0], "/apps/first.prc");
  WriteSettings(s, 120, -40);
  ASSERT_TRUE(fs::exists(File()));
  uint32_t n = 0;
  for (const char* name : {"Scale", "Realistic", "Backlight", "FPS", "RamSize",
                           "DebugAtStartup", "WindowX", "WindowY"})
    EXPECT_TRUE(Number(name, &n)) << name;
  std::string text;
  EXPECT_TRUE(Text("CommPort", &text));
  EXPECT_TRUE(Text("PrcPath", &text));
  EXPECT_TRUE(Text("PrcMru.0", &text));
  for (const char* name : {"PrcMru.1", "PrcMru.2", "PrcMru.3", "PrcMru.4"})
    EXPECT_FALSE(Text(name, &text)) << name;
  // The position comes from the window, not from the record.
  ASSERT_TRUE(Number("WindowY", &n));
  // Positions are stored as unsigned 32-bit numbers: -40 is kept as 0xFFFFFFD8, and the cast
  // brings the sign back.
  EXPECT_EQ(int32_t(n), -40);
  // Private to the user, and no temporary file left beside it.
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int files = 0;
  for (auto& entry : fs::directory_iterator(File().parent_path())) (void)entry, ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsStore, EveryFieldSurvivesAWriteAndARead) {
  Settings s;
  s.Scale = 2;
  s.Realistic = 0;
  s.Backlight = 1;
  s.FPS = 7;
  s.RamSize = 4096;
  std::strcpy(s.CommPort, "COM3");
  s.DebugAtStartup = 1;
  // Holds what a quoted, line-based format must escape or carry through: backslashes, quotes, a
  // newline, a tab, a control byte and non-ASCII bytes. The space after \x01 also ends that escape
  // for the C++ compiler.
  std::strcpy(s.PrcPath, "C:\\odd \"path\"\n\twith\x01 bytes \xC3\xA9");
  std::strcpy(s.PrcMru[0], "/home/me/R&D/app.prc");
  std::strcpy(s.PrcMru[1], "/tmp/b.prc");
  WriteSettings(s, -1, 2000);

  Settings back = Read();
  EXPECT_EQ(back.WindowX, -1);
  EXPECT_EQ(back.WindowY, 2000);
  EXPECT_EQ(back.Scale, 2u);
  EXPECT_EQ(back.Realistic, 0u);
  EXPECT_EQ(back.Backlight, 1u);
  EXPECT_EQ(back.FPS, 7u);
  EXPECT_EQ(back.RamSize, 4096u);
  EXPECT_STREQ(back.CommPort, "COM3");
  EXPECT_EQ(back.DebugAtStartup, 1u);
  EXPECT_STREQ(back.PrcPath, s.PrcPath);
  EXPECT_STREQ(back.PrcMru[0], s.PrcMru[0]);
  EXPECT_STREQ(back.PrcMru[1], s.PrcMru[1]);
  EXPECT_STREQ(back.PrcMru[2], "");
  // A stored frame rate adds its own line between the two markers; on a first run, with nothing
  // stored, that line is absent.
  EXPECT_EQ(trace_, "readdata\nGetRegistryDword(FPS = 7\nreaddata end\n");
}

// Scale is held to 1..2 as an unsigned number, so FFFFFFFF gives 2 and not 1. Zero for FPS or
// RamSize means the default, any nonzero flag becomes 1, and a value of the wrong type counts as
// not stored. The member pointer lets one loop check different fields.
TEST_F(SettingsStore, StoredNumbersFollowTheReadingRules) {
  struct Case {
    const char* line;
    uint32_t Settings::*field;
    uint32_t expected;
  } cases[] = {
      {"\"Scale\"=dword:00000000", &Settings::Scale, 1},
      {"\"Scale\"=dword:00000002", &Settings::Scale, 2},
      {"\"Scale\"=dword:00000003", &Settings::Scale, 2},
      {"\"Scale\"=dword:FFFFFFFF", &Settings::Scale, 2},
      {"\"FPS\"=dword:00000000", &Settings::FPS, 20},
      {"\"FPS\"=dword:00000005", &Settings::FPS, 5},
      {"\"RamSize\"=dword:00000000", &Settings::RamSize, 1024},
      {"\"RamSize\"=dword:00000200", &Settings::RamSize, 512},
      {"\"Realistic\"=dword:00000000", &Settings::Realistic, 0},
      {"\"Realistic\"=dword:00000007", &Settings::Realistic, 1},
      {"\"Realistic\"=\"0\"", &Settings::Realistic, 1},  // a string where a number belongs
      {"\"Backlight\"=dword:80000000", &Settings::Backlight, 1},
      {"\"FPS\"=\"5\"", &Settings::FPS, 20},
  };
  for (const Case& c : cases) {
    WriteKey(std::string(c.line) + "\n");
    Settings s = Read();
    EXPECT_EQ(s.*c.field, c.expected) << c.line;
  }
}

// A stored RAM size the device cannot have would stop every start, the window's too; it is
// a damaged line: ignored with the note, the default used.
TEST_F(SettingsStore, AStoredRamSizeTheDeviceCannotHaveIsADamagedLine) {
  // Being a power of two is not enough: 16384 is one, but lies above the largest size. Zero also
  // gives 1024, but without the note, since it is a valid way to say "not set".
  struct Case {
    const char* value;
    uint32_t expected;
    bool note;
  } cases[] = {
      {"dword:00000000", 1024, false},  // "not set"
      {"dword:00000800", 2048, false},
      {"dword:00000080", 128, false},
      {"dword:00002000", 8192, false},  // the largest the address map holds
      {"dword:00000003", 1024, true},
      {"dword:000003E8", 1024, true},  // 1000
      {"dword:00004000", 1024, true},  // 16384
      {"dword:80000000", 1024, true},
      {"dword:FFFFFFFF", 1024, true},
      {"dword:-0000001", 1024, true},
      {"\"-1\"", 1024, true},
      {"\"2048\"", 1024, true},  // text where a number belongs
  };
  for (const Case& c : cases) {
    WriteKey(std::string("\"FPS\"=dword:00000009\n\"RamSize\"=") + c.value + "\n");
    Settings s = Read();
    EXPECT_EQ(s.RamSize, c.expected) << c.value;
    EXPECT_EQ(s.FPS, 9u) << c.value;  // the other lines still count
    // Both sides are bools, so this checks that the note appears when expected and stays away
    // otherwise. The text includes the count, so the good FPS line must not be counted as damaged.
    EXPECT_EQ(trace_.find("ignored 1 damaged line in the settings file") != std::string::npos,
              c.note)
        << c.value << ": " << trace_;
  }
}

TEST_F(SettingsStore, StringsLongerThanTheFieldAreIgnored) {
  // The path lengths sit on either side of the limit: 259 characters plus the terminating zero
  // fill 260 bytes and are accepted, while 260 characters need 261 and are refused. A refused
  // string is dropped whole, never cut to fit.
  WriteKey("\"CommPort\"=\"" + std::string(300, 'C') + "\"\n\"PrcPath\"=\"" +
           std::string(259, 'p') + "\"\n\"PrcMru.0\"=\"" + std::string(260, 'm') + "\"\n");
  Settings s = Read();
  EXPECT_STREQ(s.CommPort, "COM1");
  EXPECT_EQ(std::string(s.PrcPath), std::string(259, 'p'));
  EXPECT_STREQ(s.PrcMru[0], "");
}

TEST_F(SettingsStore, AnEmptyRecentEntryLeavesTheStoredSlotInPlace) {
  WriteKey("\"PrcMru.3\"=\"/old/d.prc\"\n");
  // This record is not read from the file, so its slot 3 is empty while the file has a path there.
  // Writing skips the empty slot, which means that clearing an entry in the record does not erase
  // the stored one.
  Settings s;
  std::strcpy(s.PrcMru[0], "/new/a.prc");
  WriteSettings(s, 0, 0);
  std::string text;
  ASSERT_TRUE(Text("PrcMru.3", &text));
  EXPECT_EQ(text, "/old/d.prc");
}

TEST_F(SettingsStore, DamagedFileGivesDefaultsAndAWarningAndKeepsTheGoodLines) {
  std::string garbage = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the two zero bytes; without it the string would end at the first.
  garbage += std::string("\0\0\xff", 3);
  // Each bad line fails in its own way: a header without its bracket, a number that is not
  // hexadecimal, one with nine digits, a string without its closing quote, an unknown escape, and
  // an escape for a zero byte. RamSize is well formed and reads as 0x80 = 128.
  WriteText(garbage + "\n[Software\\Test\\Tandemo\n\"FPS\"=dword:XYZ\n"
            "[Software\\Test\\Tandemo]\n\"Scale\"=dword:123456789\n\"CommPort\"=\"COM2\n"
            "\"PrcPath\"=\"bad escape \\q\"\n\"RamSize\"=dword:00000080\n"
            "\"Unknown\"=dword:00000001\n\"PrcPath\"=\"\\x00\"\n");
  Settings s = Read();
  EXPECT_NE(trace_.find("damaged"), std::string::npos) << trace_;
  EXPECT_EQ(s.FPS, 20u);
  EXPECT_EQ(s.Scale, 1u);
  EXPECT_STREQ(s.CommPort, "COM1");
  EXPECT_STREQ(s.PrcPath, "");
  EXPECT_EQ(s.RamSize, 128u);  // the one good line
}

TEST_F(SettingsStore, UnreadableOrOversizedFileGivesTheDefaults) {
  const std::string quiet = "readdata\nreaddata end\n";
  fs::create_directories(File());  // a folder where the file should be
  Settings s = Read();
  EXPECT_NE(trace_, quiet);  // a warning
  EXPECT_EQ(s.FPS, 20u);
  fs::remove(File());

  // The FPS line is valid and comes first, yet 20 is expected: a file that is too large is refused
  // as a whole, not read up to a limit.
  WriteKey("\"FPS\"=dword:00000003\n" + std::string(100000, ';') + "\n");
  s = Read();
  EXPECT_NE(trace_, quiet);
  EXPECT_EQ(s.FPS, 20u);
}

TEST_F(SettingsStore, OnlyTheSettingsOwnValuesAreEverStored) {
  WriteText("[Software\\Other]\n\"FPS\"=dword:00000009\n[Software\\Test\\Tandemo]\n"
            "\"Extra\"=\"kept?\"\n\"FPS\"=dword:00000004\n");
  EXPECT_EQ(Read().FPS, 4u);  // the other key's value is not ours
  uint32_t one = 1;
  WriteStoreValue(SettingsKeyPath, "Surprise", StoreType::Number, &one, 4);
  WriteStoreValue("Software\\Other", "FPS", StoreType::Number, &one, 4);
  Settings s;
  // Writing rebuilds the file from the known names, so Extra and the foreign key, both present in
  // the planted text, disappear along with the two attempted stores.
  WriteSettings(s, 0, 0);
  std::ifstream in(File());
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.find("Extra"), std::string::npos);
  EXPECT_EQ(all.find("Surprise"), std::string::npos);
  EXPECT_EQ(all.find("Other"), std::string::npos);
}

TEST_F(SettingsStore, ReadStoreValueChecksTypeAndSize) {
  uint32_t v = 0x12345678;
  WriteStoreValue(SettingsKeyPath, "FPS", StoreType::Number, &v, 4);
  // The size of 5 counts the terminating zero. That is why reading into 4 bytes fails below and
  // reading into 5 succeeds.
  WriteStoreValue(SettingsKeyPath, "CommPort", StoreType::String, "COM4", 5);
  uint32_t n = 0;
  EXPECT_TRUE(ReadStoreValue(SettingsKeyPath, "FPS", StoreType::Number, &n, 4));
  EXPECT_EQ(n, 0x12345678u);
  char small[4] = "xyz";
  EXPECT_FALSE(ReadStoreValue(SettingsKeyPath, "CommPort", StoreType::String, small, 4));
  EXPECT_STREQ(small, "xyz");  // untouched
  char fits[5];
  EXPECT_TRUE(ReadStoreValue(SettingsKeyPath, "CommPort", StoreType::String, fits, 5));
  EXPECT_STREQ(fits, "COM4");
  EXPECT_FALSE(ReadStoreValue(SettingsKeyPath, "CommPort", StoreType::Number, &n, 4));
  EXPECT_FALSE(ReadStoreValue(SettingsKeyPath, "Missing", StoreType::Number, &n, 4));
  EXPECT_FALSE(ReadStoreValue("Software\\Other", "FPS", StoreType::Number, &n, 4));
}

TEST_F(SettingsStore, NoConfigurationFolderMeansDefaultsAndNoCrash) {
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  std::string old_home = home ? home : "";
  unsetenv("HOME");
  EXPECT_EQ(SettingsFilePath(), "");
  Settings s = Read();
  EXPECT_EQ(s.FPS, 20u);
  // Whatever WriteSettings prints is captured and dropped; the test asks only that the call
  // returns when there is no path to write to.
  testing::internal::CaptureStderr();
  WriteSettings(s, 1, 2);
  testing::internal::GetCapturedStderr();
  // TearDown restores XDG_CONFIG_HOME but knows nothing of HOME, so later tests depend on this
  // line.
  if (home) setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
