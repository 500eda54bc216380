// Export and backup of databases from the demo firmware on the real CPU: the device's own
// data manager answers, the files written match the files installed, a backup restores a
// wiped device, and every failure leaves the device running with nothing half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/database_file.h"
#include "control/database_transfer.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "hardware/host_access.h"
#include "prc_fixture.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) { PutBig(b, at, v, 4); }

// A record database laid out by hand: application and sort information, four records
// (one deleted without data, one secret in category 3) with their own unique IDs, dates,
// a modification number and a unique-ID seed.
std::vector<uint8_t> MakeAddressBook(const std::string& name) {
  // The second record stays empty because it is the deleted one. The last is 300 bytes long,
  // enough on its own to pass the 100-byte file limit of the full disk case.
  const std::vector<std::vector<uint8_t>> records = {
      {'A', 'd', 'a', 0}, {}, {'B', 'o', 'b', 0, 1, 2, 3}, std::vector<uint8_t>(300, 0x5A)};
  const uint8_t attributes[] = {0x40, 0x80, 0x13, 0x00};
  // The IDs are neither consecutive nor derived from the record's position, so an export that
  // numbered the records afresh would not match.
  const uint32_t ids[] = {0x000101, 0x000102, 0x00ABCD, 0x123456};
  const std::vector<uint8_t> app_info = {'c', 'a', 't', 's', 0, 7};
  const std::vector<uint8_t> sort_info = {9, 8, 7};
  // The 78 header bytes, four list entries of 8 bytes and two gap bytes make 112 bytes. Everything
  // later is appended, so the current size is the offset of whatever comes next.
  std::vector<uint8_t> b(78 + 8 * records.size() + 2, 0);
  for (size_t i = 0; i < name.size(); ++i) b[i] = uint8_t(name[i]);
  PutBig(b, 32, 0x0008, 2);        // backup
  PutBig(b, 34, 3, 2);             // version
  PutBig32(b, 36, 0xB5000000);     // created
  PutBig32(b, 40, 0xB5001000);     // modified
  PutBig32(b, 44, 0xB4FFF000);     // backed up
  PutBig32(b, 48, 42);             // modification number
  PutBig32(b, 60, 0x44415441);     // 'DATA'
  PutBig32(b, 64, 0x61646472);     // 'addr'
  PutBig32(b, 68, 0x00200000);     // unique-ID seed
  PutBig(b, 76, uint32_t(records.size()), 2);
  // An offset must be stored before its block is appended. Application information starts at 112
  // and is 6 bytes long, so sort information starts at 118 and the first record at 121.
  PutBig32(b, 52, uint32_t(b.size()));
  b.insert(b.end(), app_info.begin(), app_info.end());
  PutBig32(b, 56, uint32_t(b.size()));
  b.insert(b.end(), sort_info.begin(), sort_info.end());
  for (size_t i = 0; i < records.size(); ++i) {
    // An empty record still gets an offset, the same as its successor's: the deleted second record
    // and the third both start at 125, and only the difference between offsets tells that one has
    // no data.
    PutBig32(b, 78 + 8 * i, uint32_t(b.size()));
    // The attributes take the top byte and the unique ID the lower three, so the third record's
    // entry is 0x1300ABCD.
    PutBig32(b, 78 + 8 * i + 4, uint32_t(attributes[i]) << 24 | ids[i]);
    b.insert(b.end(), records[i].begin(), records[i].end());
  }
  return b;
}

DatabaseContents Parse(const std::vector<uint8_t>& file) {
  DatabaseContents db;
  std::string reason;
  // A file that does not parse is recorded as a failure but does not end the test, since a
  // function that returns a value cannot use ASSERT. The caller then gets whatever was filled in.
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
  // The loop below indexes both lists by the first one's length, so a different count has to end
  // the comparison here. It ends only this helper; the calling test goes on.
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) EXPECT_EQ(a.entries[i], b.entries[i]) << "entry " << i;
}

// Temporary files left behind show up here as well, so comparing the whole set also proves that
// nothing half-written remains. The folder must exist, as the iterator throws otherwise.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class DatabaseTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, but TearDown still runs; started_ is then
    // false and no device is stopped.
    if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
    hello_path_ = FirmwareFile("hello.prc").string();
    hello_ = ReadFile(hello_path_);
    book_ = MakeAddressBook("Address Book");
    WriteFile("book.pdb", book_);
    StartDevice(FirmwareFile("demo.rom").string());
  }
  void TearDown() override {
    if (started_) EmulatorStop();
    // BadInputs lowers this limit, and an early exit there would otherwise pass the short limit on
    // to the next test.
    SetSystemCallLimitMs(5000);
  }

  // Also serves to wipe a device in the middle of a test. The RAM file has to be gone before
  // EmulatorInit, or the databases of the earlier run could come back.
  void StartDevice(const std::string& rom) {
    if (started_) EmulatorStop();
    fs::remove("pilot1024.ram");  // a wiped RAM
    SetRomFileName(rom.c_str());
    ASSERT_EQ(EmulatorInit(1024), 0);
    // Set only once initialisation has succeeded, so that TearDown stops nothing that never
    // started.
    started_ = true;
    EmulatorGo();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // boot
  }

  // The order matters: the listing test expects the application at index 0 and the address book at
  // index 1. A failed ASSERT leaves only this helper, not the test that called it.
  void InstallBoth() {
    LoadResult a = InstallApplicationFile(hello_path_);
    ASSERT_TRUE(a.installed) << a.message;
    LoadResult b = InstallApplicationFile("book.pdb");
    ASSERT_TRUE(b.installed) << b.message;
  }

  // The device keeps running and executing instructions.
  void ExpectRunsOn() {
    EXPECT_EQ(EmulatorGetRunState(), RunRunning);
    const uint64_t count = CpuInstructionCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The instruction count is brought up to date when the emulation stops, so the second reading
    // must come after the stop. The device must be running on entry and is set running again at
    // the end.
    EmulatorStop();
    EXPECT_GT(CpuInstructionCount(), count + 1000) << "the device does not run on";
    EmulatorGo();
  }

  // Names keep the order in which the device lists them, which lets the backup test compare order
  // as well as content.
  std::vector<std::string> ListedNames() {
    DatabaseListing listing = ListDeviceDatabases();
    EXPECT_TRUE(listing.ok) << listing.message;
    std::vector<std::string> names;
    for (const DeviceDatabase& d : listing.databases) names.push_back(d.name);
    return names;
  }

  TempDirectory dir_;
  std::string hello_path_;
  // The bytes of the two installed files, kept as the reference that exported files are compared
  // with.
  std::vector<uint8_t> hello_, book_;
  bool started_ = false;
};

TEST_F(DatabaseTransfer, ListingShowsInstalledDatabases) {
  InstallBoth();
  DatabaseListing listing = ListDeviceDatabases();
  ASSERT_TRUE(listing.ok) << listing.message;
  ASSERT_EQ(listing.databases.size(), 2u);
  const DeviceDatabase& app = listing.databases[0];
  const DeviceDatabase& book = listing.databases[1];
  EXPECT_EQ(app.name, DatabaseImageName(hello_));
  EXPECT_TRUE(app.resource());
  EXPECT_EQ(FourCharacterCode(app.type), "appl");
  EXPECT_EQ(book.name, "Address Book");
  EXPECT_FALSE(book.resource());
  EXPECT_EQ(FourCharacterCode(book.type), "DATA");
  EXPECT_EQ(FourCharacterCode(book.creator), "addr");
  // The deleted record counts too, although it has no data.
  EXPECT_EQ(book.entries, 4u);
  // The data alone comes to 320 bytes: three records with data, application information and sort
  // information. The device may count its own overhead on top, hence a lower bound.
  EXPECT_GE(book.total_bytes, 4u + 7 + 300 + 6 + 3);
  EXPECT_FALSE(book.in_rom);
  const std::string table = DatabaseTableText(listing.databases);
  EXPECT_NE(table.find("Address Book"), std::string::npos) << table;
  EXPECT_NE(table.find("4 records"), std::string::npos) << table;
  EXPECT_NE(table.find("RAM"), std::string::npos) << table;
  ExpectRunsOn();
}

TEST_F(DatabaseTransfer, ExportedFilesMatchTheInstalledOnes) {
  InstallBoth();
  // Held by the debugger on a system call: the export keeps registers and scratch memory.
  SetExceptionCatch(47, 1);
  ASSERT_TRUE(EmulatorWaitStoppedFor(5000));
  // The catch has done its work once the device rests. Left on, it would stop the device again at
  // a later system call, and it could not run on at the end.
  SetExceptionCatch(47, 0);
  RegisterSnapshot before{}, after{};
  GetCpuRegisters(&before);
  std::vector<uint16_t> scratch;
  // The area is read as 16-bit words, so the address advances by two. This and the registers must
  // be read before the export, while the device is held.
  for (uint32_t i = 0; i < ScratchAreaBytes; i += 2) scratch.push_back(uint16_t(DeviceGetWord(ScratchArea + i)));

  fs::create_directory("out");
  const std::string app_name = DatabaseImageName(hello_);
  TransferReport report = ExportDatabases({app_name, "Address Book"}, "out");
  EXPECT_TRUE(report.ok()) << report.Text();
  // Resource databases get the ending .prc and record databases .pdb. The sets must be equal, so
  // an extra file fails the test too.
  EXPECT_EQ(FilesIn("out"), (std::set<std::string>{app_name + ".prc", "Address Book.pdb"}));
  ExpectSameDatabase(hello_, ReadFile("out/" + app_name + ".prc"));
  ExpectSameDatabase(book_, ReadFile("out/Address Book.pdb"));
  // The seed the device sets: beyond every unique ID in use.
  EXPECT_GT(Parse(ReadFile("out/Address Book.pdb")).unique_id_seed, 0x123456u);

  GetCpuRegisters(&after);
  EXPECT_EQ(before.pc, after.pc);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(before.a[i], after.a[i]) << "A" << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(before.d[i], after.d[i]) << "D" << i;
  std::vector<uint16_t> scratch_after;
  for (uint32_t i = 0; i < ScratchAreaBytes; i += 2) scratch_after.push_back(uint16_t(DeviceGetWord(ScratchArea + i)));
  EXPECT_EQ(scratch, scratch_after);
  // ExpectRunsOn requires a running device, and this one was held on a system call until now.
  EmulatorGo();
  ExpectRunsOn();

  // A second export into the same folder keeps the first files.
  TransferReport again = ExportDatabases({"Address Book"}, "out");
  EXPECT_TRUE(again.ok()) << again.Text();
  EXPECT_TRUE(fs::exists("out/Address Book (2).pdb"));
  // Byte equality covers the seed as well, which the field comparison leaves out: exporting must
  // not change what the next export writes.
  EXPECT_EQ(ReadFile("out/Address Book (2).pdb"), ReadFile("out/Address Book.pdb"));
}

TEST_F(DatabaseTransfer, BackupRestoresAWipedDevice) {
  InstallBoth();
  TransferReport backup = BackUpDevice("backup");
  ASSERT_TRUE(backup.ok()) << backup.Text();
  ASSERT_EQ(backup.files.size(), 2u) << backup.Text();
  // Taken before the wipe, as the device is the only source of this order.
  const std::vector<std::string> before = ListedNames();

  StartDevice(FirmwareFile("demo.rom").string());
  EXPECT_TRUE(ListedNames().empty());
  // Files go back in the order the backup reported them, and the listing must then equal the
  // earlier one, order included.
  for (const std::string& file : backup.files) {
    LoadResult r = InstallApplicationFile(file);
    EXPECT_TRUE(r.installed) << file << ": " << r.message;
  }
  EXPECT_EQ(ListedNames(), before);
  TransferReport again = BackUpDevice("again");
  ASSERT_TRUE(again.ok()) << again.Text();
  for (const std::string& file : backup.files) {
    const std::string name = fs::path(file).filename().string();
    // The restored device must produce the same bytes as the original one, a stricter check than
    // comparing fields.
    EXPECT_EQ(ReadFile("again/" + name), ReadFile(file)) << name;
  }
  ExpectSameDatabase(book_, ReadFile("again/Address Book.pdb"));
  ExpectRunsOn();
}

// Each bad input gets its message, leaves the device running and nothing half-written.
TEST_F(DatabaseTransfer, BadInputs) {
  // For each case the loop starts a wiped device and an empty folder "out", then calls prepare,
  // then run. The report must contain message, and "out" must hold exactly files.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<TransferReport()> run;
    bool ok;
    std::string message;                 // a part of the report
    std::set<std::string> files;         // what the folder "out" holds afterwards
  };
  auto remove_book = [] {
    // Deleted behind the listing's back, as another program on the device would.
    std::vector<uint8_t> name(78, 0);
    const std::string text = "Address Book";
    std::copy(text.begin(), text.end(), name.begin());
    std::vector<uint8_t> block = BuildImageBlock(name);
    SystemCallHold hold("", "");
    ASSERT_TRUE(hold.Held());
    // The block becomes readable to the device at ImageDeviceAddress, which is passed below as the
    // name's address. It must outlive the window, so the window is closed before this function
    // ends.
    SetHostWindow(block.data(), block.size());
    uint32_t id;
    {
      DeviceCall find;
      // Arguments are pushed last first: the name's address, then the card number 0. The inner
      // scope ends this call before the next one is begun.
      find.PushLong(ImageDeviceAddress);
      find.PushWord(0);
      ASSERT_EQ(find.CallTrap(TrapDmFindDatabase), DeviceCallStatus::Returned);
      id = find.CallResult();
    }
    DeviceCall del;
    del.PushLong(id);
    del.PushWord(0);
    ASSERT_EQ(del.CallTrap(TrapDmDeleteDatabase), DeviceCallStatus::Returned);
    // The error code is 16 bits wide, so only the low half of the result counts.
    EXPECT_EQ(del.CallResult() & 0xFFFF, 0u);
    SetHostWindow(nullptr, 0);
  };
  const bool root = ::geteuid() == 0;
  std::vector<Case> cases = {
      {"database gone between listing and export",
       [&] {
         InstallBoth();
         // Listing first shows that the database was there; the export that follows must notice by
         // itself that it has gone.
         EXPECT_EQ(ListedNames().size(), 2u);
         remove_book();
       },
       [] { return ExportDatabases({"Address Book"}, "out"); }, false,
       "The database \"Address Book\" is not on the device.", {}},
      {"device that does not reach a system call",
       [&] {
         // 300 milliseconds keeps the case short and appears in the expected message as 0.3
         // seconds. The looping ROM still executes instructions, so the check that the device runs
         // on holds here too.
         SetSystemCallLimitMs(300);
         WriteFile("loop.rom", LoopingRom());
         StartDevice("loop.rom");
       },
       [] { return BackUpDevice("out"); }, false, "did not reach a system call within 0.3 seconds",
       {}},
      {"full disk",
       [&] {
         InstallBoth();
         ::signal(SIGXFSZ, SIG_IGN);
         // With SIGXFSZ ignored, a write past 100 bytes fails with an error instead of ending the
         // process. Only the soft limit is lowered, so it can be raised again without privileges.
         // The installation comes first, while files can still grow.
         rlimit small{100, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [] {
         TransferReport r = ExportDatabases({"Address Book"}, "out");
         // Lifted before returning, as the limit binds the whole process and would hit every file
         // written by later cases.
         rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &unlimited);
         return r;
       },
       false, "could not be saved: could not write out/Address Book.pdb.new", {}},
      {"read-only folder",
       [&] {
         InstallBoth();
         fs::permissions("out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       [] {
         TransferReport r = ExportDatabases({"Address Book"}, "out");
         // Write permission has to return before the next case, which removes and recreates the
         // folder.
         fs::permissions("out", fs::perms::owner_all);
         return r;
       },
       false, "could not be saved: could not create out/Address Book.pdb.new", {}},
      {"folder that is a file",
       [&] { WriteFile("plain", {1}); },
       [] { return ExportDatabases({"Address Book"}, "plain"); }, false,
       "The folder plain cannot be used: it is not a folder.", {}},
      {"name of nothing but invalid characters",
       [&] {
         WriteFile("odd.pdb", MakeAddressBook("/:*?"));
         ASSERT_TRUE(InstallApplicationFile("odd.pdb").installed);
       },
       [] { return ExportDatabases({"/:*?"}, "out"); }, true, "to out/database.pdb.",
       {"database.pdb"}},
      {"name longer than any database name", [&] { InstallBoth(); },
       [] { return ExportDatabases({"Address Book" + std::string(30, 'x')}, "out"); }, false,
       "is not on the device.", {}},
      {"empty device", [] {}, [] { return BackUpDevice("out"); }, true,
       "The device holds no databases in RAM", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root && std::string(c.what) == "read-only folder") {
      std::printf("[ note ] '%s' skipped: permissions do not bind root\n", c.what);
      continue;
    }
    // A fresh device for each case, so that no databases or replaced ROM carry over from the one
    // before.
    StartDevice(FirmwareFile("demo.rom").string());
    fs::remove_all("out");
    fs::create_directory("out");
    c.prepare();
    // An ASSERT inside prepare leaves only that function, so the failure has to be picked up here
    // before run is called on an unprepared device.
    if (HasFatalFailure()) return;
    const TransferReport report = c.run();
    EXPECT_EQ(report.ok(), c.ok) << report.Text();
    EXPECT_NE(report.Text().find(c.message), std::string::npos) << report.Text();
    if (fs::is_directory("out")) {
      EXPECT_EQ(FilesIn("out"), c.files);
    }
    ExpectRunsOn();
    SetSystemCallLimitMs(5000);
  }
}

}  // namespace
