// Zip archives installed into the demo firmware on the real CPU: every .prc and .pdb inside
// goes in, nested folders too; other entries are listed as skipped; one summary at the end.
// A damaged or hostile archive (bad checksum, broken list, a path out of the folder, a
// bomb, too many entries) ends in a clear message and installs nothing that failed.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/archive_install.h"
#include "control/database_transfer.h"
#include "control/emulator.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds zip archives with libzip, installs them into a running emulator with the demo firmware
// and compares the whole message and the databases the device then lists. SetUp boots a fresh
// device for each test and TearDown stops it. The archives lie in the temporary folder, which is
// the current one. Within a test the device keeps what was installed, so a closing list shows the
// sum of all installs before it.
fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

// Lives outside the test so that the progress hook's lambda can reach it without a capture.
std::vector<std::string> progress_seen;

struct Entry {
  std::string name;
  std::vector<uint8_t> bytes;
  bool stored = false;  // kept uncompressed
};

// Writes a zip archive with the entries, in order, through libzip.
void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops the contents of an existing file, so the archive holds just the given
  // entries.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr) << error;
  for (const Entry& e : entries) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive is
    // closed, so `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(z, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(z);
    // Storing without compression keeps the bytes as they are, so that a test can find and change
    // them in the finished file.
    if (e.stored) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  // Closing is what writes the archive, so errors in the data or on disk show up here.
  ASSERT_EQ(zip_close(z), 0);
}

// Finds `needle` in `bytes` from `from` on.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& needle, size_t from = 0) {
  auto it = std::search(bytes.begin() + long(from), bytes.end(), needle.begin(), needle.end());
  return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}

class ArchiveInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
    // Without an old RAM image the device starts with none of an earlier run's databases.
    fs::remove("pilot1024.ram");
    const std::string rom = FirmwareFile("demo.rom").string();
    SetRomFileName(rom.c_str());
    ASSERT_EQ(EmulatorInit(1024), 0);
    // Set only after a successful start, so TearDown does not stop an emulator when the test was
    // skipped or the start failed.
    started_ = true;
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot
  }
  void TearDown() override {
    if (started_) EmulatorStop();
  }
  std::vector<std::string> ListedNames() {
    DatabaseListing listing = ListDeviceDatabases();
    // A fatal assertion cannot be used in a function that returns a value, so a failed listing is
    // recorded and the test goes on.
    EXPECT_TRUE(listing.ok) << listing.message;
    std::vector<std::string> names;
    for (const DeviceDatabase& d : listing.databases) names.push_back(d.name);
    return names;
  }
  TempDirectory dir_;
  bool started_ = false;
};

TEST_F(ArchiveInstall, MixedAndNestedArchiveInstallsEveryDatabase) {
  std::vector<uint8_t> big = MakePrc("Big One", {{0x636F6465, 0, std::vector<uint8_t>(60000, 1)},
                                                 {0x636F6465, 1, std::vector<uint8_t>(60000, 2)}});
  std::vector<uint8_t> damaged = MakeApp("Damaged");
  // The database header alone takes 78 bytes, so 50 bytes end inside it.
  damaged.resize(50);
  WriteZip("mixed.zip", {{"Top.prc", MakeApp("Top")},
                         {"docs/readme.txt", {'h', 'i'}},
                         {"apps/", {}},
                         {"apps/games/Deep.PRC", MakeApp("Deep")},
                         {"data/Big.prc", big},
                         {"broken/Damaged.prc", damaged}});
  progress_seen.clear();
  ArchiveProgressHook = [](const std::string& name, size_t index, size_t count) {
    progress_seen.push_back(name + " " + std::to_string(index + 1) + "/" + std::to_string(count));
  };
  LoadResult r = InstallApplicationFile("mixed.zip");
  // The hook is global and would otherwise stay set for later installs.
  ArchiveProgressHook = nullptr;
  // The hook counts from 0, hence the + 1 above. Of six entries, the text file and the folder
  // "apps/" are left out of the total, and the damaged file still counts. The suffix is matched in
  // either case, as Deep.PRC shows.
  EXPECT_EQ(progress_seen, (std::vector<std::string>{"Top.prc 1/4", "apps/games/Deep.PRC 2/4",
                                                     "data/Big.prc 3/4", "broken/Damaged.prc 4/4"}));
  EXPECT_FALSE(r.installed);  // one failed
  EXPECT_EQ(r.message,
            "Installed 3 of 4 databases from \"mixed.zip\"; skipped 1; 1 failed.\n"
            "Installed: Top.prc\nInstalled: apps/games/Deep.PRC\nInstalled: data/Big.prc\n"
            "Skipped: docs/readme.txt (not a .prc or .pdb file)\n"
            "Failed: broken/Damaged.prc (\"broken/Damaged.prc\" is not a valid Palm application: it "
            "ends inside its database header.)");
  // The device lists the name inside the database, not the file's: Big.prc appears as "Big One".
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Top", "Deep", "Big One"}));
}

TEST_F(ArchiveInstall, HostileAndDamagedArchivesInstallNothingThatFailed) {
  WriteZip("good.zip", {{"Good.prc", MakeApp("Good"), true}});
  // A flipped byte in the stored data: the checksum no longer matches.
  std::vector<uint8_t> bad_crc = ReadFile("good.zip");
  // "Good" also begins the entry's name, so the search starts 8 characters on, past "Good.prc",
  // and finds the database name that opens the stored data.
  const size_t data = Find(bad_crc, "Good", Find(bad_crc, "Good.prc") + 8);
  ASSERT_NE(data, std::string::npos);
  // Flipping all eight bits always changes the byte, while the checksum recorded in the archive
  // stays as it was.
  bad_crc[data + 40] ^= 0xFF;
  WriteFile("badcrc.zip", bad_crc);
  // The archive's list cut off.
  std::vector<uint8_t> cut = ReadFile("good.zip");
  // The record that ends a zip file takes 22 bytes when it has no comment, so 30 bytes remove it
  // and the tail of the list before it.
  cut.resize(cut.size() - 30);
  WriteFile("cut.zip", cut);
  WriteFile("notzip.zip", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
  // 20 MB of zeros: far more than any device, in a few KB.
  WriteZip("bomb.zip", {{"Bomb.pdb", std::vector<uint8_t>(20u << 20, 0)}, {"Fine.prc", MakeApp("Fine")}});
  WriteZip("escape.zip", {{"../Escape.prc", MakeApp("Escape")}, {"/abs/Root.prc", MakeApp("Root")},
                          {"ok/Inside.prc", MakeApp("Inside")}});
  {
    std::vector<Entry> many;
    // The <= makes one entry more than the limit: 10001 where 10000 are read.
    for (uint64_t i = 0; i <= MaxArchiveEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "e%llu.txt", static_cast<unsigned long long>(i));
      many.push_back({name, {}, true});
    }
    WriteZip("many.zip", many);
  }
  struct Case {
    const char* what;
    std::string path;
    std::string message;  // the start of the summary, or the whole refusal
  };
  // One bad entry does not hold back the others: Fine.prc is installed although Bomb.pdb comes
  // before it and fails. An archive that cannot be opened or has too many entries is refused as a
  // whole. 20971520 is 20 * 1024 * 1024, the unpacked size.
  const Case cases[] = {
      {"checksum", "badcrc.zip",
       "Installed 0 of 1 database from \"badcrc.zip\"; 1 failed.\nFailed: Good.prc (CRC error)"},
      {"list cut off", "cut.zip", "Could not open the archive \"cut.zip\": not a zip archive."},
      {"not a zip at all", "notzip.zip", "Could not open the archive \"notzip.zip\": not a zip archive."},
      {"bomb", "bomb.zip",
       "Installed 1 of 2 databases from \"bomb.zip\"; 1 failed.\nInstalled: Fine.prc\nFailed: Bomb.pdb (it "
       "unpacks to 20971520 bytes, more than any device holds)"},
      {"paths out of the folder", "escape.zip",
       "Installed 1 of 3 databases from \"escape.zip\"; 2 failed.\nInstalled: ok/Inside.prc\n"
       "Failed: ../Escape.prc (its path leads outside the archive's folder)\n"
       "Failed: /abs/Root.prc (its path leads outside the archive's folder)"},
      {"too many entries", "many.zip",
       "The archive \"many.zip\" holds 10001 entries; at most 10000 are read, so nothing was installed."},
      {"missing", "missing.zip", "Could not open the archive \"missing.zip\": no such file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadResult r = InstallApplicationFile(c.path);
    // Even a partly successful archive reports false, since at least one of its databases failed.
    EXPECT_FALSE(r.installed);
    EXPECT_EQ(r.message, c.message);
  }
  // All cases ran on the same device, so Good, Bomb, Escape and Root would be listed here had one
  // slipped through.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Fine", "Inside"}));
}

}  // namespace
