// Installed databases stay in RAM across a reset and a restart from the saved RAM image;
// a damaged store in RAM is not trusted and the firmware starts with an empty one.
#include "hardware/input.h"
#include "installing.h"

namespace firmware_test {
namespace {

constexpr int AppRow = 7, TypedRow = 5;
// Where the firmware keeps the record of its store (see firmware/store.h).
constexpr uint32_t StoreRecord = 0x10001100, StoreRamBytes = StoreRecord + 4,
                   StoreDatabases = StoreRecord + 20, StoreMasterPointers = StoreRecord + 148,
                   HeapStart = 0x10008000;

class Persistence : public InstallingTest {
 protected:
  void InstallHello() {
    Start();
    if (IsSkipped()) return;
    ASSERT_EQ(Create(Hello()), 0u);
    EmulatorGo();
    ASSERT_TRUE(WaitForRow(AppRow, "App     Hello"));
  }
};

TEST_F(Persistence, InstalledApplicationSurvivesAReset) {
  InstallHello();
  if (IsSkipped()) return;
  InjectKey('k');
  ASSERT_TRUE(WaitForRow(TypedRow, "Typed   k"));
  EmulatorReset();
  // The reset clears what was typed; the application is still there and runs.
  ASSERT_TRUE(Eventually([&] {
    return Row(TypedRow) == "Typed" && Row(0) == "Tandemo demo" && Row(AppRow) == "App     Hello";
  })) << Dump();
  ButtonEvent(1, 3);
  ButtonEvent(0, 3);
  EXPECT_TRUE(WaitForRow(1, "Hello from Tandemo!"));
}

TEST_F(Persistence, InstalledApplicationSurvivesARestartFromTheRamImage) {
  InstallHello();
  if (IsSkipped()) return;
  EmulatorStop();
  ASSERT_TRUE(SaveRamImage());
  ASSERT_EQ(EmulatorInit(1024), 0);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(AppRow, "App     Hello"));
}

TEST_F(Persistence, DamagedStoreIsNotTrusted) {
  struct Case {
    const char* what;
    uint32_t address;
    int size;
    uint32_t value;
  } cases[] = {
      {"record marker", StoreRecord, 4, 0},
      {"RAM size", StoreRamBytes, 4, 2048 * 1024},
      {"first chunk size", HeapStart, 2, 7},
      {"database pointer", StoreDatabases, 4, HeapStart + 0x99A},
      {"master pointer", StoreMasterPointers, 4, HeapStart + 0x10},
  };
  for (const auto& c : cases) {
    InstallHello();
    if (IsSkipped()) return;
    EmulatorStop();
    if (c.size == 4)
      DevicePutLong(c.address, c.value);
    else
      DevicePutWord(c.address, c.value);
    EmulatorReset();
    EmulatorGo();
    EXPECT_TRUE(WaitForRow(AppRow, "App     none")) << c.what;
    // The fresh store works.
    ASSERT_TRUE(StopAtSystemCall()) << c.what;
    EXPECT_EQ(Create(Hello()), 0u) << c.what;
    EmulatorGo();
    EXPECT_TRUE(WaitForRow(AppRow, "App     Hello")) << c.what;
    EmulatorStop();
  }
}

}  // namespace
}  // namespace firmware_test
