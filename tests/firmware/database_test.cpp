// The firmware's database manager driven from the host through its system calls, the way
// the application loader installs a .prc file: find, delete, create from the image shown
// at 0x00010006.
#include "installing.h"

namespace firmware_test {
namespace {

constexpr int AppRow = 7;

class Database : public InstallingTest {};

TEST_F(Database, InstallsHelloAndTheHomeScreenListsIt) {
  Start();
  auto hello = Hello();
  ASSERT_GT(hello.size(), 78u);
  EXPECT_EQ(Find(hello), 0u);
  EXPECT_EQ(Create(hello), 0u);
  uint32_t id = Find(hello);
  EXPECT_NE(id, 0u);
  // Installing the same name again is refused; find, delete and create replace it.
  EXPECT_EQ(Create(hello), 0x0219u);
  EXPECT_EQ(Delete(id), 0u);
  EXPECT_EQ(Find(hello), 0u);
  EXPECT_EQ(Create(hello), 0u);
  EXPECT_NE(Find(hello), 0u);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(AppRow, "App     Hello"));
}

TEST_F(Database, RepeatedReplacementDoesNotLoseStorage) {
  Start(128);
  // About 40 KB of the 96 KB of storage: leaking a copy per round would soon run out.
  auto big = MakePrc("Big", {{"code", 1, std::vector<uint8_t>(20000, 0x4E)},
                              {"data", 0, std::vector<uint8_t>(20001, 0x11)}});
  for (int round = 0; round < 12; ++round) {
    uint32_t id = Find(big);
    if (id) {
      ASSERT_EQ(Delete(id), 0u) << round;
    }
    ASSERT_EQ(Create(big), 0u) << round;
  }
}

TEST_F(Database, ImageLargerThanFreeStorageIsRefusedAndLeavesNothingBehind) {
  Start(64);  // 32 KB of storage
  auto big = MakePrc("Huge", {{"code", 1, std::vector<uint8_t>(20000, 1)},
                               {"code", 2, std::vector<uint8_t>(20000, 2)}});
  EXPECT_EQ(Create(big), 0x0102u);
  EXPECT_EQ(Find(big), 0u);
  // What the failed attempt took is free again.
  auto fits = MakePrc("Fits", {{"code", 1, std::vector<uint8_t>(28000, 3)}});
  EXPECT_EQ(Create(fits), 0u);
}

TEST_F(Database, MalformedImagesAreRefused) {
  Start();
  auto good = MakePrc("Good", {{"code", 1, {0x4E, 0x75}}});
  auto too_many = good;
  Put16(too_many, 76, 500);  // the list would run past the end
  auto offset_past_end = good;
  Put32(offset_past_end, 78 + 6, uint32_t(good.size() + 10));
  auto offsets_backwards = MakePrc("Back", {{"code", 1, {1, 2}}, {"code", 2, {3, 4}}});
  Put32(offsets_backwards, 78 + 10 + 6, 80);
  auto no_name = MakePrc("", {{"code", 1, {0x4E, 0x75}}});
  auto unterminated = MakePrc(std::string(32, 'N'), {{"code", 1, {0x4E, 0x75}}});
  std::vector<uint8_t> short_header(40, 'A');
  short_header[5] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t error;
  } cases[] = {
      {"resource list past the end", too_many, 0x0209},
      {"resource offset past the end", offset_past_end, 0x0209},
      {"resource offsets going back", offsets_backwards, 0x0209},
      {"shorter than the header", short_header, 0x0209},
      {"empty name", no_name, 0x021A},
      {"name without its zero byte", unterminated, 0x021A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Create(c.file), c.error) << c.what;
    EXPECT_EQ(Find(c.file), 0u) << c.what;
  }
  EXPECT_EQ(Create(good), 0u);
}

TEST_F(Database, DeletingAnUnknownIdFailsAndOtherCallsReturnAnError) {
  Start();
  EXPECT_EQ(Delete(0x1234), 0x0207u);
  EXPECT_EQ(Delete(0), 0x0207u);
  // A system call the firmware does not have returns an error code and comes back.
  EXPECT_EQ(Call(0xA005, {}) & 0xFFFF, 0x0501u);
  EXPECT_EQ(Call(0xA3FF, {{4, 0}}) & 0xFFFF, 0x0501u);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(0, "Tandemo demo"));
}

// A record database: two records, the second deleted without data.
std::vector<uint8_t> RecordDatabase() {
  std::vector<uint8_t> v(78 + 2 * 8 + 2, 0);
  const std::string name = "Notes";
  std::copy(name.begin(), name.end(), v.begin());
  for (int i = 0; i < 4; ++i) v[60 + size_t(i)] = uint8_t("DATA"[i]);
  Put16(v, 76, 2);
  Put32(v, 78, uint32_t(v.size()));
  Put32(v, 82, 0x40000101);  // dirty, unique ID 0x000101
  for (uint8_t b : {'h', 'i', '\0'}) v.push_back(b);
  Put32(v, 86, uint32_t(v.size()));
  Put32(v, 90, 0x80000102);  // deleted, no data
  return v;
}

TEST_F(Database, ReadingCallsAnswerWithTheirErrorCodes) {
  Start();
  ASSERT_EQ(Create(Hello()), 0u);
  ASSERT_EQ(Create(RecordDatabase()), 0u);
  const uint32_t notes = Find(RecordDatabase()), hello = Find(Hello());
  constexpr uint32_t Out = 0x2000;  // scratch memory the firmware leaves alone
  auto open = [&](uint32_t id) { return Call(0xA049, {{2, 0}, {4, id}, {2, 0x0011}}); };
  const uint32_t ref = open(notes), app_ref = open(hello);
  ASSERT_NE(ref, 0u);
  ASSERT_NE(app_ref, 0u);
  const struct {
    const char* what;
    uint16_t trap;
    std::vector<std::pair<int, uint32_t>> args;
    uint32_t result;
  } cases[] = {
      {"DmNumDatabases", 0xA043, {{2, 0}}, 2},
      {"DmNumDatabases on card 1", 0xA043, {{2, 1}}, 0},
      {"DmGetDatabase past the end", 0xA044, {{2, 0}, {2, 2}}, 0},
      {"DmDatabaseInfo of no database", 0xA046, {{2, 0}, {4, 0x1234}, {4, 0}, {4, 0}, {4, 0},
                                                 {4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0},
                                                 {4, 0}, {4, 0}}, 0x0203},
      {"DmDatabaseSize of no database", 0xA048, {{2, 0}, {4, 0x1234}, {4, 0}, {4, 0}, {4, 0}}, 0x0203},
      {"DmOpenDatabase of no database", 0xA049, {{2, 0}, {4, 0x1234}, {2, 1}}, 0},
      {"DmNumRecords", 0xA04F, {{4, ref}}, 2},
      {"DmRecordInfo past the end", 0xA050, {{4, ref}, {2, 2}, {4, 0}, {4, 0}, {4, 0}}, 0x0202},
      {"DmRecordInfo of a resource database", 0xA050, {{4, app_ref}, {2, 0}, {4, 0}, {4, 0}, {4, 0}}, 0x020C},
      {"DmResourceInfo of a record database", 0xA068, {{4, ref}, {2, 0}, {4, 0}, {4, 0}, {4, 0}}, 0x020D},
      {"DmQueryRecord of a deleted record", 0xA05B, {{4, ref}, {2, 1}}, 0},
      {"DmDeleteDatabase while open", 0xA042, {{2, 0}, {4, notes}}, 0x0205},
      {"MemHandleUnlock of no handle", 0xA022, {{4, 0x1234}}, 0x0103},
      {"MemHandleSize of no handle", 0xA02D, {{4, 0}}, 0},
      {"MemLocalIDToGlobal of 0", 0xA023, {{4, 0}, {2, 0}}, 0},
      {"DmRecordInfo", 0xA050, {{4, ref}, {2, 0}, {4, Out}, {4, Out + 4}, {4, Out + 8}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.trap, c.args) & 0xFFFF, c.result) << c.what;
  EXPECT_EQ(DeviceGetWord(Out), 0x0040u);
  EXPECT_EQ(DeviceGetLong(Out + 4), 0x000101u);
  // The record's bytes through its handle.
  const uint32_t handle = Call(0xA05B, {{4, ref}, {2, 0}});
  EXPECT_EQ(Call(0xA02D, {{4, handle}}), 3u);
  const uint32_t p = Call(0xA021, {{4, handle}});
  EXPECT_EQ(DeviceGetWord(p), uint32_t('h' << 8 | 'i'));
  EXPECT_EQ(Call(0xA022, {{4, handle}}), 0u);
  // Closed, a reference is no longer valid, and the database can go.
  EXPECT_EQ(Call(0xA04A, {{4, ref}}), 0u);
  EXPECT_EQ(Call(0xA04A, {{4, ref}}) & 0xFFFF, 0x0203u);
  EXPECT_EQ(Delete(notes), 0u);
  EXPECT_EQ(Call(0xA04A, {{4, app_ref}}), 0u);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(0, "Tandemo demo"));
}

}  // namespace
}  // namespace firmware_test
