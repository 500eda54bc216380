// The firmware's 32-bit multiply and divide routines (the 68000 has only 16-bit MULU and
// 32/16-bit DIVU), run on the emulated CPU with the compiler's calling convention.
#include <cstdio>
#include <map>

#include "firmware_device.h"

namespace firmware_test {
namespace {

// The return address lies 256 bytes above the stack top, so what a routine pushes grows away from
// the breakpoint word stored there.
constexpr uint32_t ReturnAddress = 0x10001F00, StackTop = 0x10001E00;

// Routine addresses from the firmware's symbol table.
std::map<std::string, uint32_t> Symbols() {
  std::map<std::string, uint32_t> symbols;
  std::string command = std::string(M68K_NM) + " " + BuiltFile("demo.elf").string() + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return symbols;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    unsigned long address;
    char kind, name[200];
    // Undefined symbols are listed without an address, so they fail to give three fields and stay
    // out of the map.
    if (std::sscanf(line, "%lx %c %199s", &address, &kind, name) == 3)
      symbols[name] = uint32_t(address);
  }
  pclose(p);
  return symbols;
}

class Arithmetic : public FirmwareTest {
 protected:
  void SetUp() override {
    symbols_ = Symbols();
    if (symbols_.count("__udivsi3") == 0) GTEST_SKIP() << "firmware symbols not available";
    StartFirmware();
    // A skip inside StartFirmware only returns from that function, so the state has to be asked
    // for here before waiting on a device that never started.
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
    EmulatorStop();
    PatchWord(ReturnAddress, BreakpointWord);
  }
  // Calls routine(a, b) with interrupts masked and returns D0.
  uint32_t Call(const char* routine, uint32_t a, uint32_t b) {
    RegisterSnapshot r{};
    GetCpuRegisters(&r);
    // The frame is what a JSR would leave: return address at 0x10001DF4, a at 0x10001DF8, b at
    // 0x10001DFC. RTS pops only the address, so the stack pointer ends at StackTop - 8 with the
    // arguments still in place.
    r.a[7] = StackTop - 12;
    DevicePutLong(r.a[7], ReturnAddress);
    DevicePutLong(r.a[7] + 4, a);
    DevicePutLong(r.a[7] + 8, b);
    r.sr = 0x2700;
    r.s = 1;
    r.intmask = 7;
    r.stopped = 0;
    r.d[2] = 0x22222222;
    r.d[3] = 0x33333333;
    r.d[4] = 0x44444444;
    r.pc = symbols_.at(routine);
    SetCpuRegisters(&r);
    EmulatorGo();
    EXPECT_TRUE(Eventually([] { return EmulatorIsStopped(); }, 10)) << routine;
    // After a timeout the CPU has to be halted before its registers are read; the PC check below
    // then reports where it was.
    if (!EmulatorIsStopped()) EmulatorStop();
    GetCpuRegisters(&r);
    EXPECT_EQ(r.pc, ReturnAddress) << routine;
    // D2..D4 belong to the caller.
    EXPECT_EQ(r.d[2], 0x22222222u) << routine;
    EXPECT_EQ(r.d[3], 0x33333333u) << routine;
    EXPECT_EQ(r.d[4], 0x44444444u) << routine;
    EXPECT_EQ(r.a[7], StackTop - 8) << routine;
    return r.d[0];
  }
  std::map<std::string, uint32_t> symbols_;
};

TEST_F(Arithmetic, MultiplyAndDivideMatchTheHost) {
  const uint32_t values[] = {0,          1,          2,          3,          7,
                             10,         0xFFFF,     0x10000,    0x12345678, 0x7FFFFFFF,
                             0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 1000000000};
  for (uint32_t a : values) {
    for (uint32_t b : values) {
      // Both sides keep the low 32 bits, so 0xFFFFFFFF * 0xFFFFFFFF gives 1. Those bits are the
      // same for signed operands, so one routine covers both.
      EXPECT_EQ(Call("__mulsi3", a, b), a * b) << a << " * " << b;
      if (b == 0) continue;
      EXPECT_EQ(Call("__udivsi3", a, b), a / b) << a << " / " << b;
      EXPECT_EQ(Call("__umodsi3", a, b), a % b) << a << " % " << b;
      // The same bits are reused as signed values: 0xFFFFFFFE becomes -2, and -2 / 3 must give 0
      // with remainder -2, truncating toward zero as C does.
      int32_t sa = int32_t(a), sb = int32_t(b);
      if (sa == INT32_MIN && sb == -1) continue;  // overflows in C as well
      EXPECT_EQ(int32_t(Call("__divsi3", a, b)), sa / sb) << sa << " / " << sb;
      EXPECT_EQ(int32_t(Call("__modsi3", a, b)), sa % sb) << sa << " % " << sb;
    }
  }
}

TEST_F(Arithmetic, DivisionByZeroReturnsInsteadOfTrapping) {
  EXPECT_EQ(Call("__udivsi3", 1234, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Call("__umodsi3", 1234, 0), 1234u);
}

}  // namespace
}  // namespace firmware_test
