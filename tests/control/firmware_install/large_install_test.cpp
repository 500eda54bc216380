// Databases larger than the installation block, installed record by record into the demo
// firmware on the real CPU: what is exported afterwards matches the file field by field
// (and matches what the one-call path makes), records and resources too large for a chunk
// are refused before anything is created, and a database that runs out of memory part-way
// is deleted again without touching the device's other data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/data_manager.h"
#include "control/database_file.h"
#include "control/database_install.h"
#include "control/database_transfer.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

// A record database laid out by hand, independently of the program's own writer: header,
// record list (offset, attributes, 3-byte unique ID), two gap bytes, the application and sort
// information, then the records. Record i holds `record_bytes` bytes of a pattern of its
// own, except every 50th, which is deleted and has no data; attributes and categories vary.
std::vector<uint8_t> MakeRecordDatabase(const std::string& name, size_t records, size_t record_bytes,
                                        size_t app_info_bytes = 40) {
  std::vector<uint8_t> b(78 + 8 * records + 2, 0);
  for (size_t i = 0; i < name.size(); ++i) b[i] = uint8_t(name[i]);
  PutBig(b, 32, 0x0008, 2);       // backup
  PutBig(b, 34, 7, 2);            // version
  PutBig(b, 36, 0xB6000000, 4);   // created
  PutBig(b, 40, 0xB6001000, 4);   // modified
  PutBig(b, 44, 0xB5FFF000, 4);   // backed up
  PutBig(b, 48, 4321, 4);         // modification number
  PutBig(b, 60, 0x426F6F6B, 4);   // 'Book'
  PutBig(b, 64, 0x54446263, 4);   // 'TDbc'
  PutBig(b, 68, 0x00100000, 4);   // unique-ID seed
  PutBig(b, 76, uint32_t(records), 2);
  if (app_info_bytes) {
    PutBig(b, 52, uint32_t(b.size()), 4);
    for (size_t i = 0; i < app_info_bytes; ++i) b.push_back(uint8_t(0xA0 + i));
  }
  PutBig(b, 56, uint32_t(b.size()), 4);
  for (uint8_t v : {3, 1, 2}) b.push_back(v);
  for (size_t r = 0; r < records; ++r) {
    const bool deleted = r % 50 == 49;
    const uint8_t attributes = deleted ? 0x80 : uint8_t((r % 3 == 0 ? 0x40 : 0) | (r % 7 == 0 ? 0x10 : 0) | (r % 16));
    PutBig(b, 78 + 8 * r, uint32_t(b.size()), 4);
    PutBig(b, 78 + 8 * r + 4, uint32_t(attributes) << 24 | uint32_t(0x010000 + r * 3), 4);
    if (!deleted)
      for (size_t i = 0; i < record_bytes; ++i) b.push_back(uint8_t(r * 31 + i * 7));
  }
  return b;
}

// An application of several code resources and a few others, `code_bytes` each.
std::vector<uint8_t> MakeLargeApp(const std::string& name, size_t code_resources, size_t code_bytes) {
  std::vector<PrcResource> resources;
  for (uint16_t i = 0; i < code_resources; ++i)
    resources.push_back({0x636F6465 /* code */, i, std::vector<uint8_t>(code_bytes, uint8_t(0x40 + i))});
  resources.push_back({0x64617461 /* data */, 0, std::vector<uint8_t>(1000, 0x11)});
  resources.push_back({0x74465242 /* tFRM */, 1000, {}});  // an empty resource
  resources.push_back({0x74415442 /* tAIB */, 1000, std::vector<uint8_t>(333, 0x22)});
  return MakePrc(name, resources);
}

DatabaseContents Parse(const std::vector<uint8_t>& file) {
  DatabaseContents db;
  std::string reason;
  EXPECT_TRUE(ParseDatabaseFile(file, &db, &reason)) << reason;
  return db;
}

// Field by field, apart from what the device sets itself (the unique-ID seed).
void ExpectSameDatabase(const std::vector<uint8_t>& installed, const std::vector<uint8_t>& exported) {
  DatabaseContents a = Parse(installed), b = Parse(exported);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.creation_date, b.creation_date);
  EXPECT_EQ(a.modification_date, b.modification_date);
  EXPECT_EQ(a.backup_date, b.backup_date);
  EXPECT_EQ(a.modification_number, b.modification_number);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.creator, b.creator);
  EXPECT_EQ(a.app_info, b.app_info);
  EXPECT_EQ(a.sort_info, b.sort_info);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    EXPECT_EQ(a.entries[i], b.entries[i]) << "entry " << i;
    if (::testing::Test::HasFailure()) break;
  }
}

class LargeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
  }
  void TearDown() override {
    if (started_) EmulatorStop();
  }

  void StartDevice(uint32_t ram_kb = 1024) {
    if (started_) EmulatorStop();
    fs::remove("pilot" + std::to_string(ram_kb) + ".ram");  // a wiped RAM
    const std::string rom = FirmwareFile("demo.rom").string();
    SetRomFileName(rom.c_str());
    ASSERT_EQ(EmulatorInit(ram_kb), 0);
    started_ = true;
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot
  }

  LoadResult Install(const std::string& file, const std::vector<uint8_t>& bytes) {
    WriteFile(file, bytes);
    return InstallApplicationFile(file);
  }

  std::vector<uint8_t> Export(const std::string& name) {
    fs::remove_all("out");
    fs::create_directory("out");
    TransferReport report = ExportDatabases({name}, "out");
    EXPECT_TRUE(report.ok()) << report.Text();
    if (report.files.size() != 1) return {};
    return ReadFile(report.files[0]);
  }

  std::vector<std::string> ListedNames() {
    DatabaseListing listing = ListDeviceDatabases();
    EXPECT_TRUE(listing.ok) << listing.message;
    std::vector<std::string> names;
    for (const DeviceDatabase& d : listing.databases) names.push_back(d.name);
    return names;
  }

  int64_t FreeBytes() {
    SystemCallHold hold("", "");
    EXPECT_TRUE(hold.Held());
    DataManager dm("The test", "");
    return DeviceFreeBytes(dm);
  }

  TempDirectory dir_;
  bool started_ = false;
};

TEST_F(LargeInstall, FilesOfEverySizeExportAsInstalled) {
  StartDevice();
  struct Case {
    const char* what;
    std::string name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"300 records of 1 KB", "Big Book", MakeRecordDatabase("Big Book", 300, 1024)},
      {"200 KB application of five code resources", "Big App", MakeLargeApp("Big App", 5, 40000)},
      {"one byte under the block (one call)", "Under", {}},
      {"one byte over the block (record by record)", "Over", {}},
      {"a record of exactly the chunk limit", "Full Chunk", {}},
  };
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.what);
    Case c = c0;
    if (c.name == "Under" || c.name == "Over") {
      // Sized to the byte: the records fill what the header, list and blocks leave.
      c.file = MakeRecordDatabase(c.name, 20, 100);
      const size_t target = MaxApplicationFileBytes() + (c.name == "Over" ? 1 : 0);
      std::vector<uint8_t> last(target - c.file.size(), 0x77);
      // The last record grows to the target size.
      c.file.insert(c.file.end(), last.begin(), last.end());
      ASSERT_EQ(c.file.size(), target);
    } else if (c.name == "Full Chunk") {
      c.file = MakePrc(c.name, {{0x636F6465, 0, std::vector<uint8_t>(ChunkMaxDataBytes, 0x5A)},
                                {0x636F6465, 1, std::vector<uint8_t>(100, 0x4E)}});
    }
    LoadResult r = Install(c.name + ".bin", c.file);
    ASSERT_TRUE(r.installed) << r.message;
    EXPECT_EQ(r.message, "Application loaded successfully!");
    const std::vector<uint8_t> exported = Export(c.name);
    ExpectSameDatabase(c.file, exported);
    // The exported file goes back in and replaces the database, the same again.
    LoadResult again = Install(c.name + "-again.bin", exported);
    ASSERT_TRUE(again.installed) << again.message;
    ExpectSameDatabase(c.file, Export(c.name));
  }
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Big Book", "Big App", "Under", "Over", "Full Chunk"}));
}

TEST_F(LargeInstall, BothPathsMakeTheSameDatabase) {
  StartDevice();
  const std::vector<uint8_t> file = MakeRecordDatabase("Twice", 60, 500);
  ASSERT_LT(file.size(), MaxApplicationFileBytes());
  ASSERT_TRUE(Install("twice.pdb", file).installed);
  const std::vector<uint8_t> one_call = Export("Twice");

  {
    SystemCallHold hold("", "");
    ASSERT_TRUE(hold.Held());
    DataManager dm("The test", "");
    const uint32_t id = dm.Find("Twice");
    ASSERT_NE(id, 0u);
    ASSERT_EQ(dm.Call(TrapDmDeleteDatabase, {{2, 0}, {4, id}}).d0 & 0xFFFF, 0u);
    PartsResult parts = InstallDatabaseInParts(dm, Parse(file), file.size());
    ASSERT_TRUE(parts.installed) << parts.message;
  }
  EXPECT_EQ(Export("Twice"), one_call);
}

TEST_F(LargeInstall, BackupOfLargeDatabasesRestoresAWipedDevice) {
  StartDevice();
  const std::vector<uint8_t> book = MakeRecordDatabase("Big Book", 300, 1024);
  const std::vector<uint8_t> app = MakeLargeApp("Big App", 5, 40000);
  ASSERT_TRUE(Install("book.pdb", book).installed);
  ASSERT_TRUE(Install("app.prc", app).installed);
  TransferReport backup = BackUpDevice("backup");
  ASSERT_TRUE(backup.ok()) << backup.Text();
  ASSERT_EQ(backup.files.size(), 2u);

  StartDevice();
  EXPECT_TRUE(ListedNames().empty());
  for (const std::string& f : backup.files) {
    LoadResult r = InstallApplicationFile(f);
    EXPECT_TRUE(r.installed) << f << ": " << r.message;
  }
  ExpectSameDatabase(book, Export("Big Book"));
  ExpectSameDatabase(app, Export("Big App"));
}

TEST_F(LargeInstall, ChunksTooLargeAreRefusedBeforeAnythingIsCreated) {
  StartDevice();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string reason;
  };
  std::vector<uint8_t> big_info = MakeRecordDatabase("Info", 10, 100, ChunkMaxDataBytes + 1);
  const Case cases[] = {
      {"resource one byte over",
       MakePrc("Over", {{0x636F6465, 0, std::vector<uint8_t>(ChunkMaxDataBytes + 1, 1)}}),
       "resource 0 holds 65529 bytes, but a resource holds at most 65528"},
      {"record over among small ones",
       [] {
         std::vector<uint8_t> f = MakeRecordDatabase("Rec", 3, 10);
         f.insert(f.end(), 70000, 2);  // the last record grows
         return f;
       }(),
       "record 2 holds 70010 bytes, but a record holds at most 65528"},
      {"application information over", big_info,
       "its application information holds 65529 bytes, but a record holds at most 65528"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadResult r = Install("over.bin", c.file);
    EXPECT_FALSE(r.installed);
    EXPECT_EQ(r.message, "\"over.bin\" cannot be installed: " + c.reason + ".");
    EXPECT_TRUE(r.calls.empty());
  }
  EXPECT_TRUE(ListedNames().empty());
}

TEST_F(LargeInstall, RunningOutOfMemoryLeavesNothingBehind) {
  StartDevice(128);  // about 96 KB of storage
  const std::vector<uint8_t> small = MakeRecordDatabase("Keep", 5, 200);
  ASSERT_TRUE(Install("keep.pdb", small).installed);
  const std::vector<uint8_t> kept = Export("Keep");
  const int64_t free_before = FreeBytes();
  ASSERT_GT(free_before, 0);

  const std::vector<uint8_t> huge = MakeRecordDatabase("Huge", 150, 1024);
  LoadResult r = Install("huge.pdb", huge);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.message, "Could not install \"huge.pdb\": not enough memory on the device: " +
                           std::to_string((huge.size() + 1023) / 1024) + " KB needed, " +
                           std::to_string(free_before / 1024) + " KB free.");
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Keep"});
  EXPECT_EQ(FreeBytes(), free_before);
  EXPECT_EQ(Export("Keep"), kept);
  // What was freed can be used: a database that fits still goes in.
  EXPECT_TRUE(Install("fits.pdb", MakeRecordDatabase("Fits", 70, 1000)).installed);
}

// More than the store's 256 master pointers survive a restart from the RAM image, and a
// store of the previous layout (without further master pointer tables, and whatever bytes
// lay after it) is taken over with its databases.
TEST_F(LargeInstall, DatabasesSurviveARestartAndTheStoreLayoutBefore) {
  StartDevice();
  const std::vector<uint8_t> book = MakeRecordDatabase("Big Book", 300, 200);
  ASSERT_TRUE(Install("book.pdb", book).installed);
  auto restart = [&](const std::function<void()>& change) {
    EmulatorStop();
    change();
    ASSERT_TRUE(SaveRamImage());
    ASSERT_EQ(EmulatorInit(1024), 0);
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot
  };
  restart([] {});
  ExpectSameDatabase(book, Export("Big Book"));

  const std::vector<uint8_t> small = MakeRecordDatabase("Small", 20, 100);
  StartDevice();
  ASSERT_TRUE(Install("small.pdb", small).installed);
  constexpr uint32_t StoreRecord = 0x10001100, MoreTables = StoreRecord + 148 + 256 * 4;
  restart([] {
    DevicePutLong(StoreRecord, 0x54447332);  // 'TDs2'
    for (uint32_t i = 0; i < 63; ++i) DevicePutLong(MoreTables + 4 * i, 0xA5A5A5A5);
  });
  ExpectSameDatabase(small, Export("Small"));
  EXPECT_EQ(DeviceGetLong(StoreRecord), 0x54447333u);  // 'TDs3'
}

}  // namespace
