// libFuzzer target: any bytes as the per-user settings file, read the way start-up and the
// Properties dialog read it. Nothing in the file may stop the program: what is read is a
// record the program can start with, and once written back and read again it is the same.
//
// Run with TANDEMO_FUZZ_SEEDS=FOLDER, the target writes there the settings file the program
// writes for a record with every field set.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/settings.h"
#include "fuzz_support.h"
#include "hardware/memory.h"

namespace {

std::string file_path;

// The settings file lives in a folder of its own (in memory when the host has one, as the
// file is flushed at every write).
void Prepare() {
  char folder[] = "/dev/shm/tandemo-fuzz-settings-XXXXXX";
  char fallback[] = "/tmp/tandemo-fuzz-settings-XXXXXX";
  const char* made = ::mkdtemp(folder);
  if (!made) made = ::mkdtemp(fallback);
  if (!made) std::abort();
  setenv("XDG_CONFIG_HOME", made, 1);
  ::mkdir((std::string(made) + "/tandemo").c_str(), 0700);
  file_path = SettingsFilePath();
  if (SeedFolder()) {
    Settings s;
    s.Scale = 2;
    s.Backlight = 1;
    s.FPS = 30;
    s.RamSize = 2048;
    std::strcpy(s.CommPort, "tcp:localhost:4000");
    s.DebugAtStartup = 1;
    std::strcpy(s.PrcPath, "/home/user/apps");
    std::strcpy(s.PrcMru[0], "/home/user/apps/hello.prc");
    std::strcpy(s.PrcMru[1], "/home/user/apps/\"quoted\"\tand\\back.prc");
    s.Autosave = 0;
    WriteSettings(s, 120, -40);
    std::ifstream in(file_path, std::ios::binary);
    WriteSeed("settings.reg", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    SeedsWritten();
  }
}

bool SameSettings(const Settings& a, const Settings& b) {
  bool same = a.WindowX == b.WindowX && a.WindowY == b.WindowY && a.Scale == b.Scale &&
              a.Realistic == b.Realistic && a.Backlight == b.Backlight && a.FPS == b.FPS &&
              a.RamSize == b.RamSize && a.DebugAtStartup == b.DebugAtStartup &&
              a.Autosave == b.Autosave && std::strcmp(a.CommPort, b.CommPort) == 0 &&
              std::strcmp(a.PrcPath, b.PrcPath) == 0;
  for (int i = 0; i < RecentAppCount; ++i) same = same && std::strcmp(a.PrcMru[i], b.PrcMru[i]) == 0;
  return same;
}

}  // namespace

// Before the first input: the preparation is not an input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(file_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  QuietStandardError quiet;
  Settings read;
  ReadSettings(&read);
  FUZZ_CHECK(RamSizeProblem(read.RamSize).empty());  // the start never fails on it
  FUZZ_CHECK(read.Scale == 1 || read.Scale == 2);
  FUZZ_CHECK(read.FPS != 0);
  FUZZ_CHECK(std::memchr(read.CommPort, 0, SettingsTextSize) != nullptr);
  FUZZ_CHECK(std::memchr(read.PrcPath, 0, SettingsTextSize) != nullptr);

  WriteSettings(read, read.WindowX, read.WindowY);
  Settings back;
  ReadSettings(&back);
  FUZZ_CHECK(SameSettings(read, back));
  return 0;
}
