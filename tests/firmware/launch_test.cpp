// Launching the demo application from the home screen, and the fixed points of
// SysAppLaunch that debuggers trace: +0x8 (frame complete), +0x2FA (code in hand),
// +0x3A0 (returning).
#include "hardware/input.h"
#include "hardware/tone.h"
#include "installing.h"

namespace firmware_test {
namespace {

constexpr uint32_t LaunchEntry = 0x10C0C2C6, LaunchCode = 0x10C0C5B8,
                   LaunchReturn = 0x10C0C65E;
constexpr int MessageRow = 8;

void Silent(int, int) {}

class Launch : public InstallingTest {
 protected:
  // Installs hello.prc and lets the home screen run on; returns its database id.
  uint32_t InstallHello() {
    Start();
    if (IsSkipped()) return 0;
    EXPECT_EQ(Create(Hello()), 0u);
    uint32_t id = Find(Hello());
    EXPECT_NE(id, 0u);
    EmulatorGo();
    EXPECT_TRUE(WaitForRow(7, "App     Hello"));
    SetToneFunction(Silent);
    return id;
  }
  void TearDown() override {
    SetToneFunction(nullptr);
    InstallingTest::TearDown();
  }
  void Press(int button) {
    ButtonEvent(1, button);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ButtonEvent(0, button);
  }
  // Plants the breakpoint word at `address`, keeping the word it replaces.
  void Plant(uint32_t address) {
    planted_ = address;
    saved_ = uint16_t(DeviceGetWord(address));
    PatchWord(address, BreakpointWord);
  }
  void Unplant() { PatchWord(planted_, saved_); }
  ::testing::AssertionResult StopsAt(uint32_t address) {
    if (!Eventually([] { return EmulatorIsStopped(); }, 30)) {
      EmulatorStop();
      return ::testing::AssertionFailure() << "never stopped; screen:\n" << Dump();
    }
    RegisterSnapshot r{};
    GetCpuRegisters(&r);
    if (EmulatorGetRunState() != RunBreakpoint || r.pc != address)
      return ::testing::AssertionFailure()
             << "stopped in state " << EmulatorGetRunState() << " at " << std::hex << r.pc;
    return ::testing::AssertionSuccess();
  }
  RegisterSnapshot Registers() {
    RegisterSnapshot r{};
    GetCpuRegisters(&r);
    return r;
  }
  uint32_t planted_ = 0;
  uint16_t saved_ = 0;
};

TEST_F(Launch, AnInstallationClearsTheNoApplicationMessage) {
  Start();
  if (IsSkipped()) return;
  SetToneFunction(Silent);
  EmulatorGo();
  Press(3);
  ASSERT_TRUE(WaitForRow(MessageRow, "No application installed")) << Dump();
  ASSERT_TRUE(StopAtSystemCall());
  EXPECT_EQ(Create(Hello()), 0u);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(7, "App     Hello")) << Dump();
  EXPECT_TRUE(WaitForRow(MessageRow, "")) << Dump();
}

TEST_F(Launch, FirstApplicationButtonRunsHelloAndAnotherButtonReturns) {
  InstallHello();
  if (IsSkipped()) return;
  Press(3);
  ASSERT_TRUE(WaitForRow(1, "Hello from Tandemo!"));
  ASSERT_TRUE(WaitForRow(6, "Counter: "));
  auto counter = [&] { return std::atol(Row(6).substr(9).c_str()); };
  long first = counter();
  EXPECT_TRUE(Eventually([&] { return counter() > first; }, 10)) << Dump();
  // Typed keys and the first application button keep it running.
  InjectKey('q');
  Press(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Row(1), "Hello from Tandemo!");
  Press(5);
  ASSERT_TRUE(WaitForRow(MessageRow, "Application returned"));
  EXPECT_EQ(Row(0), "Tandemo demo");
  // The home screen works as before, and the application can run again.
  InjectKey('z');
  EXPECT_TRUE(WaitForRow(5, "Typed   z"));
  Press(3);
  EXPECT_TRUE(WaitForRow(1, "Hello from Tandemo!"));
  Press(1);
  EXPECT_TRUE(WaitForRow(MessageRow, "Application returned"));
}

TEST_F(Launch, ReachesTheThreeTracedPointsWithWhatTheyPromise) {
  uint32_t id = InstallHello();
  if (IsSkipped()) return;
  auto hello = Hello();
  size_t code_offset = Get32(hello, 78 + 6), code_end = Get32(hello, 88 + 6);

  Plant(LaunchEntry);
  Press(3);
  ASSERT_TRUE(StopsAt(LaunchEntry));
  RegisterSnapshot entry = Registers();
  uint32_t frame = entry.a[6];
  EXPECT_EQ(DeviceGetWord(frame + 8), 0u);     // card number
  EXPECT_EQ(DeviceGetLong(frame + 10), id);    // database id
  EXPECT_EQ(DeviceGetWord(frame + 14), 0u);    // launch flags
  EXPECT_EQ(DeviceGetWord(frame + 16), 0u);    // command: normal launch
  EXPECT_EQ(DeviceGetLong(frame + 18), 0u);    // parameter block
  Unplant();

  Plant(LaunchCode);
  EmulatorGo();
  ASSERT_TRUE(StopsAt(LaunchCode));
  RegisterSnapshot code = Registers();
  uint32_t start = code.d[6];
  uint32_t handle = DeviceGetLong(code.a[2] + 12);
  EXPECT_EQ(DeviceGetLong(handle & 0x7FFFFFFF), start);
  // The chunk header in front of the code gives the resource's exact size.
  uint32_t size = DeviceGetWord(start - 6) - 6 - (DeviceGetByte(start - 3) & 0x0F);
  EXPECT_EQ(size, code_end - code_offset);
  for (uint32_t i = 0; i < size; ++i)
    ASSERT_EQ(DeviceGetByte(start + i), hello[code_offset + i]) << i;
  EXPECT_EQ(DeviceGetWord(start), 0x4E56u);  // the entry routine begins with LINK A6
  EXPECT_EQ(code.a[6], frame);
  Unplant();

  Plant(LaunchReturn);
  EmulatorGo();
  ASSERT_TRUE(WaitForRow(1, "Hello from Tandemo!"));
  Press(4);
  ASSERT_TRUE(StopsAt(LaunchReturn));
  RegisterSnapshot back = Registers();
  EXPECT_EQ(back.d[0] & 0xFFFF, 0u);
  EXPECT_EQ(back.a[6], frame);
  EXPECT_EQ(DeviceGetLong(back.a[6] + 10), id);
  Unplant();
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(MessageRow, "Application returned"));
}

TEST_F(Launch, RunningApplicationCannotBeDeletedUntilItReturns) {
  InstallHello();
  if (IsSkipped()) return;
  Press(3);
  ASSERT_TRUE(WaitForRow(1, "Hello from Tandemo!"));
  ASSERT_TRUE(StopAtSystemCall());  // a call made by the running application
  uint32_t id = Find(Hello());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Delete(id), 0x0205u);
  EXPECT_EQ(Find(Hello()), id);
  EmulatorGo();
  Press(4);
  ASSERT_TRUE(WaitForRow(MessageRow, "Application returned"));
  ASSERT_TRUE(StopAtSystemCall());
  EXPECT_EQ(Delete(id), 0u);
  EmulatorGo();
  EXPECT_TRUE(WaitForRow(7, "App     none"));
}

TEST_F(Launch, LaunchErrorsAreReturnedInD0) {
  Start();
  if (IsSkipped()) return;
  auto no_code = MakePrc("NoCode", {{"tAIN", 1000, {'N', 0}}});
  ASSERT_EQ(Create(no_code), 0u);
  uint32_t no_code_id = Find(no_code);
  struct Case {
    const char* what;
    uint32_t id;
    uint32_t error;
  } cases[] = {{"unknown database", 0x00123456, 0x0207}, {"no code resource", no_code_id, 0x0210}};
  for (const auto& c : cases) {
    uint32_t result = Call(TrapLaunch, {{2, 0}, {4, c.id}, {2, 0}, {2, 0}, {4, 0}, {4, 0}});
    EXPECT_EQ(result & 0xFFFF, c.error) << c.what;
  }
}

TEST_F(Launch, FaultingApplicationIsReportedOnTheScreen) {
  Start();
  if (IsSkipped()) return;
  // Code that starts with an instruction the 68000 does not have (illegal instruction).
  auto faulty = MakePrc("Faulty", {{"code", 1, {0x4A, 0xFB, 0x4E, 0x75}}});
  ASSERT_EQ(Create(faulty), 0u);
  EmulatorGo();
  ASSERT_TRUE(WaitForRow(7, "App     Faulty"));
  SetToneFunction(Silent);
  Press(3);
  ASSERT_TRUE(WaitForRow(19, "Exception 4 at 1000"));
  // The device is halted but the host carries on: it can still be reset.
  EmulatorReset();
  EXPECT_TRUE(Eventually([&] { return Row(19).empty() && Row(0) == "Tandemo demo"; })) << Dump();
}

}  // namespace
}  // namespace firmware_test
