// The CPU reaches RAM and ROM directly, beside the BankTable, and fetches from whole blocks.
// Both must behave exactly as the banks do: the same seeded random program, run with the
// direct spans open, with the data spans kept off a few bytes (so that they start inside
// their block), and with them closed (every access and jump through the banks), must leave
// the same registers, RAM and host window, at the block ends too.
#include <cstdint>
#include <random>
#include <vector>

#include "cpu_fixture.h"
#include "hardware/memory_watch.h"

namespace cputest {
namespace {

constexpr uint32_t RamSize = 256 * 1024;

struct Outcome {
  RegisterSnapshot registers;
  std::vector<uint16_t> ram;
  std::vector<uint8_t> window;
  uint64_t executed;
};

class DirectPath : public CpuTest {
 protected:
  std::mt19937 rng;
  uint32_t Random32() { return uint32_t(rng()); }

  // Mostly RAM at its main address, with the mirror at 0, ROM, the ends of both blocks
  // (where a long access wraps or leaves the block), the host window and unmapped space.
  uint32_t RandomAddress() {
    switch (Random32() % 8) {
      case 0: return Random32() & 0x7FFFFFFF;
      case 1: return Random32() & 0xFFFF;
      case 2: return RomBase + (Random32() & (RomBytes - 1));
      case 3: return RamBase + RamSize - 1 - (Random32() % 6);
      case 4: return RomBase + RomBytes - 1 - (Random32() % 6);
      case 5: return HostWindowBase + (Random32() & 0xFFF);
      default: return RamBase + (Random32() & (RamSize - 1));
    }
  }

  // Code in RAM, now and then in ROM or right at the end of either block.
  uint32_t RandomPc() {
    switch (Random32() % 6) {
      case 0: return RomBase + (Random32() & (RomBytes - 2));
      case 1: return RamBase + RamSize - 2 * (1 + Random32() % 5);
      case 2: return RomBase + RomBytes - 2 * (1 + Random32() % 5);
      default: return RamBase + (Random32() & (RamSize - 2));
    }
  }

  void RandomRegisters() {
    SetRandomRegisters([this] { return Random32(); }, [this] { return RandomAddress(); },
                       [this] { return RandomPc(); });
  }

  enum Spans { ThroughBanks, WholeSpans, SpansInside };
  Outcome Run(Spans spans) {
    SetUp();
    BankTable[0xFFFF] = DummyBank;  // no clock or other live device behind the run
    if (spans == ThroughBanks) Direct = DirectSpans{};
    if (spans == SpansInside) {
      EXPECT_TRUE(AddMemoryWatch({RamBase + 0x9001, 2, WatchWrites, WatchByScript}));
      EXPECT_TRUE(AddMemoryWatch({RomBase + 0x100, 4, WatchReads, WatchByScript}));
      EXPECT_EQ(Direct.ram_start, RamBase + 0x9004);
      EXPECT_EQ(Direct.rom_start, RomBase + 0x104);
    }
    rng.seed(1216);
    uint16_t* ram = DeviceTranslate(RamBase);
    uint16_t* rom = DeviceTranslate(RomBase);
    for (uint32_t i = 0; i < RamSize / 2; ++i) ram[i] = uint16_t(Random32());
    for (uint32_t i = 0; i < RomBytes / 2; ++i) rom[i] = uint16_t(Random32());
    std::vector<uint8_t> window(4096);
    for (uint8_t& b : window) b = uint8_t(Random32());
    SetHostWindow(window.data(), window.size());
    Hw.on_idle_tick = [](int tick) {
      if (tick % 3 == 0) RunState.store(RunStopped);
    };

    RandomRegisters();
    const uint64_t before = CpuInstructionCount();
    for (int i = 0; i < 400000; ++i) {
      if (i % 2000 == 1999) {
        SpecialFlags.store(0);
        RandomRegisters();
      }
      if ((i & 255) == 0) {
        Hw.pending_level = int(Random32() % 8) - 1;
        SpecialFlags.fetch_or(FlagIntRequest);
      }
      RunState.store(RunRunning);
      CpuStep();
      if (RunState.load() > RunRunning) {
        SpecialFlags.store(0);
        RandomRegisters();
      }
    }
    Outcome out;
    GetCpuRegisters(&out.registers);
    out.ram.assign(ram, ram + RamSize / 2);
    out.window = window;
    out.executed = CpuInstructionCount() - before;
    SetHostWindow(nullptr, 0);
    ClearMemoryWatches(WatchByScript);
    BuildBankTable();
    return out;
  }
};

void ExpectSameRegisters(const RegisterSnapshot& a, const RegisterSnapshot& b) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a.d[i], b.d[i]) << "D" << i;
    EXPECT_EQ(a.a[i], b.a[i]) << "A" << i;
  }
  EXPECT_EQ(a.other_sp, b.other_sp);
  EXPECT_EQ(a.sr, b.sr);
  EXPECT_EQ(a.pc, b.pc);
}

TEST_F(DirectPath, RandomCodeDoesWhatTheBanksDo) {
  Outcome through_banks = Run(ThroughBanks);
  for (Spans spans : {WholeSpans, SpansInside}) {
    Outcome direct = Run(spans);
    SCOPED_TRACE(spans == WholeSpans ? "whole spans" : "spans inside their blocks");
    ExpectSameRegisters(direct.registers, through_banks.registers);
    EXPECT_EQ(direct.executed, through_banks.executed);
    EXPECT_GT(direct.executed, 200000u);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < direct.ram.size(); ++i) {
      if (direct.ram[i] != through_banks.ram[i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first difference at RAM offset 0x" << std::hex << 2 * first;
    EXPECT_TRUE(direct.window == through_banks.window);
  }
}

// The block ends, one case each: a long access at the last word of RAM or ROM wraps to the
// block's start (as the bank does); a long just past RAM reads 0; the RAM mirror at 0 reads
// on into RAM; ROM ignores writes.
TEST_F(DirectPath, BlockEndsBehaveAsTheBanks) {
  const uint32_t last_ram = RamBase + RamSize - 2;
  DevicePutWord(RamBase, 0x1234);
  DevicePutWord(last_ram, 0xABCD);
  DevicePutWord(RamBase + 0xFFFE, 0x4321);
  DevicePutWord(RamBase + 0x10000, 0x9999);
  uint16_t* rom = DeviceTranslate(RomBase);
  rom[0] = 0x5566;
  rom[RomBytes / 2 - 1] = 0x7788;
  struct Case {
    const char* what;
    uint32_t address;
    uint32_t expected;
  };
  const Case longs[] = {
      {"long at the last word of RAM", last_ram, 0xABCD1234},
      {"long at the last word of ROM", RomBase + RomBytes - 2, 0x77885566},
      {"long just past RAM", RamBase + RamSize, 0},
      {"long at the last word of the RAM mirror", 0xFFFE, 0x43219999},
  };
  for (const Case& c : longs) {
    Load({0x2010});  // MOVE.L (A0),D0
    StartAt(CodeBase);
    Regs.a[0] = c.address;
    Regs.d[0] = 0xFFFFFFFF;
    Step();
    EXPECT_EQ(Regs.d[0], c.expected) << c.what;
  }

  // MOVE.L D0,(A0) into ROM changes nothing.
  Load({0x2080});
  StartAt(CodeBase);
  Regs.a[0] = RomBase;
  Regs.d[0] = 0xDEADBEEF;
  Step();
  EXPECT_EQ(rom[0], 0x5566);
  EXPECT_EQ(rom[1], 0);
}

}  // namespace
}  // namespace cputest
