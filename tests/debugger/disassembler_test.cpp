// The disassembler: columns, operand texts, notes, trap calls, labels, lengths and "u".
#include "debugger/disassembler.h"

#include <algorithm>

#include "debugger/symbols.h"
#include "debugger_fixture.h"

namespace {

class DisassemblerTest : public DebuggerTest {
 protected:
  std::string List(uint32_t address, uint32_t count = 1, uint32_t* next = nullptr) {
    output.clear();
    Disassemble(*dbg, FakeRegisters(), address, next, count);
    return output;
  }
};

TEST_F(DisassemblerTest, LinesOfTheQuotedExamples) {
  PutWords(0x10C0C2BE, {0x4E56, 0xFFF0});
  EXPECT_EQ(List(0x10C0C2BE), "SysAppLaunch\n10c0c2be: 4e56 fff0           link.l   a6, #$fff0\n");

  PutWords(0x10C00100, {0x6604});
  FakeRegisters().z = 0;
  EXPECT_EQ(List(0x10C00100), "10c00100: 6604                bne.s    #$4                ;TRUE\n");
  FakeRegisters().z = 1;
  EXPECT_EQ(List(0x10C00100), "10c00100: 6604                bne.s    #$4                ;FALSE\n");

  PutWords(0x10000000, {0x202E, 0x0010});
  FakeRegisters().a[6] = 0x1000;
  std::string line = List(0x10000000);
  EXPECT_EQ(line.find("move.l"), 30u);
  EXPECT_EQ(line.find("$10(a6), d0"), 39u);
  EXPECT_EQ(line.find(";$1010"), 58u);
  EXPECT_EQ(line, "10000000: 202e 0010           move.l   $10(a6), d0        ;$1010\n");
}

TEST_F(DisassemblerTest, SystemTrapCalls) {
  struct Case {
    uint16_t trap;
    const char* line;
  } cases[] = {
      {0xA08E, "10c00300: 4e4f a08e           SysTrap  SysAppLaunch\n"},
      {0xA3FF, "10c00300: 4e4f a3ff           SysTrap  $a3ff\n"},
      {0x1234, "10c00300: 4e4f 1234           SysTrap  $1234\n"},
  };
  for (const Case& c : cases) {
    PutWords(0x10C00300, {0x4E4F, c.trap});
    EXPECT_EQ(List(0x10C00300), c.line);
    EXPECT_EQ(InstructionLength(0x10C00300), 4u);
  }
}

TEST_F(DisassemblerTest, OperandForms) {
  RegisterSnapshot& r = FakeRegisters();
  r.a[1] = 0x100;
  r.d[1] = 0x20;
  r.d[2] = 0x0001FFFC;  // as a word index: -4
  r.n = 1;
  r.v = 0;
  struct Case {
    std::initializer_list<uint16_t> words;
    const char* line;
  } cases[] = {
      {{0x4AFC}, "10000000: 4afc                illegal\n"},
      {{0x51C8, 0xFFFE}, "10000000: 51c8 fffe           dbf      d0, #$fffe         ;FALSE\n"},
      {{0x3039, 0x0001, 0x2000}, "10000000: 3039 0001 2000      move.w   $12000, d0\n"},
      {{0x23FC, 0x1234, 0x5678, 0x0001, 0x0000},
       "10000000: 23fc 1234 5678 0001 0000 move.l#$12345678, $10000\n"},
      {{0x2031, 0x18FC}, "10000000: 2031 18fc           move.l   -$4(a1, d1.l), d0  ;$11c\n"},
      {{0x2031, 0x2004}, "10000000: 2031 2004           move.l   $4(a1, d2.w), d0   ;$100\n"},
      {{0x2038, 0x8000}, "10000000: 2038 8000           move.l   $ffff8000, d0\n"},
      {{0x41FA, 0xFFFE}, "10000000: 41fa fffe           lea.l    -$2(pc), a0        ;$10000000\n"},
      {{0x41FB, 0x9006}, "10000000: 41fb 9006           lea.l    $6(pc, a1.w), a0   ;$10000108\n"},
      {{0x0C00, 0x00FF}, "10000000: 0c00 00ff           cmp.b    #$ff, d0\n"},
      {{0x0C40, 0x1234}, "10000000: 0c40 1234           cmp.w    #$1234, d0\n"},
      {{0x7005}, "10000000: 7005                move.l   #$5, d0\n"},
      {{0x5C8F}, "10000000: 5c8f                adda.l   #$6, a7\n"},
      {{0x4E75}, "10000000: 4e75                rts\n"},
      {{0x4E41}, "10000000: 4e41                trap     #$1\n"},
      {{0x6D00, 0x0010}, "10000000: 6d00 0010           blt      #$10               ;TRUE\n"},
      {{0x57C1}, "10000000: 57c1                seq.s    d1                 ;FALSE\n"},
      {{0x50C0}, "10000000: 50c0                sra.s    d0                 ;TRUE\n"},
      {{0x50C8, 0x0004}, "10000000: 50c8 0004           dbra     d0, #$4            ;TRUE\n"},
      {{0x6000, 0xFFFE}, "10000000: 6000 fffe           bra      #$fffe             ;TRUE\n"},
      {{0x6102}, "10000000: 6102                bsr.b    #$2\n"},
      {{0x6100, 0x0100}, "10000000: 6100 0100           bsr.w    #$100\n"},
      {{0x5048}, "10000000: 5048                adda.w   #$8, a0\n"},
      {{0x2F2E, 0xFFF8}, "10000000: 2f2e fff8           move.l   -$8(a6), -(a7)     ;$fffffff8\n"},
  };
  for (const Case& c : cases) {
    PutWords(0x10000000, c.words);
    uint32_t next = 0;
    EXPECT_EQ(List(0x10000000, 1, &next), c.line);
    EXPECT_EQ(next, 0x10000000 + 2 * c.words.size()) << c.line;
    EXPECT_EQ(InstructionLength(0x10000000), 2 * c.words.size()) << c.line;
  }
}

TEST_F(DisassemblerTest, NotesNameSymbolsAndTheListingGoesOn) {
  FakeRegisters().a[5] = 0x10C0C2B0;
  PutWords(0x10000000, {0x4AFC, 0x4EAD, 0x000E, 0x4E75});
  uint32_t next = 0;
  EXPECT_EQ(List(0x10000000, 3, &next),
            "10000000: 4afc                illegal\n"
            "10000002: 4ead 000e           jsr.l    $e(a5)             ;SysAppLaunch\n"
            "10000006: 4e75                rts\n");
  EXPECT_EQ(next, 0x10000008u);
  EXPECT_EQ(List(0x10000000, 0, &next), "");
  EXPECT_EQ(next, 0x10000000u);
}

TEST(ConditionHolds, EveryConditionOnItsFlags) {
  // flags N Z V C as bits 3..0; expected truth of conditions 0..15 for each flag set
  for (int flags = 0; flags < 16; ++flags) {
    RegisterSnapshot s{};
    s.n = flags >> 3 & 1, s.z = flags >> 2 & 1, s.v = flags >> 1 & 1, s.c = flags & 1;
    bool n = s.n, z = s.z, v = s.v, c = s.c;
    bool expected[16] = {true,  false,  !c && !z, c || z, !c, c,      !z,          z,
                         !v,    v,      !n,       n,      n == v, n != v, !z && n == v, z || n != v};
    for (int cc = 0; cc < 16; ++cc) EXPECT_EQ(ConditionHolds(cc, s), expected[cc]) << cc << " " << flags;
  }
}

TEST_F(DisassemblerTest, UnassembleCommand) {
  PutWords(0x10000000, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71});
  FakeRegisters().pc = 0x10000000;
  SetNumberVariable(*dbg, "_NextDisasm", 0x10000000);
  std::string out = Run("u l2");
  EXPECT_EQ(out, "10000000: 4e71                nop\n10000002: 4e71                nop\n");
  EXPECT_STREQ(GetVariable(*dbg, "_NextDisasm"), "$10000004");
  EXPECT_EQ(Run("u l1"), "10000004: 4e71                nop\n");  // continues
  EXPECT_EQ(Run("u 10000008 l1"), "10000008: 4e71                nop\n");
  struct Case {
    const char* line;
    const char* out;
  } errors[] = {
      {"u 1 l2 x", "Error: too many arguments\n"},
      {"u 10000000 5", "Error: Invalid length\n"},
      {"u zz9", "Error: Evaluation error 3\n"},
      {"u 1/0 l1", "Error: Evaluation error 2\n"},
      {"u 0 l", "Error: Evaluation error 1\n"},
      {"u 0 l-1", "Error: Invalid length (at most 65535 instructions)\n"},
      {"u 0 l10000", "Error: Invalid length (at most 65535 instructions)\n"},
  };
  for (const Case& c : errors) EXPECT_EQ(Run(c.line), c.out) << c.line;
  EXPECT_STREQ(GetVariable(*dbg, "_NextDisasm"), "$1000000a");  // errors leave it alone
}

TEST_F(DisassemblerTest, UnassembleWithoutItsVariables) {
  PutWords(0x10000010, {0x4E71});
  FakeRegisters().pc = 0x10000010;
  SetVariable(*dbg, "_NumLines", "#1");
  EXPECT_EQ(Run("u"), "10000010: 4e71                nop\n");  // no _NextDisasm: the PC
  SetVariable(*dbg, "_NumLines", nullptr);
  EXPECT_EQ(Run("u 10000010"), "Error: _NumLines is screwed up\n");
  SetVariable(*dbg, "_NumLines", "1+");
  EXPECT_EQ(Run("u 10000010"), "Error: _NumLines is screwed up\n");
  SetVariable(*dbg, "_NumLines", "#15");
  std::string fifteen = Run("u 10000010");
  EXPECT_EQ(std::count(fifteen.begin(), fifteen.end(), '\n'), 15);
}

TEST_F(DisassemblerTest, RegisterDisplay) {
  RegisterSnapshot& r = FakeRegisters();
  for (int i = 0; i < 8; ++i) r.d[i] = 0x11111111u * uint32_t(i), r.a[i] = 0x100u + uint32_t(i);
  r.pc = 0x10000000;
  r.s = 1, r.z = 1, r.c = 1, r.intmask = 7;
  FakeCycles() = 0x1'0000'0003;  // beyond 32 bits
  PutWords(0x10000000, {0x4E71});
  EXPECT_EQ(Run("r"),
            "d0: 00000000 d1: 11111111 d2: 22222222 d3: 33333333 \n"
            "d4: 44444444 d5: 55555555 d6: 66666666 d7: 77777777 \n"
            "a0: 00000100 a1: 00000101 a2: 00000102 a3: 00000103 \n"
            "a4: 00000104 a5: 00000105 a6: 00000106 a7: 00000107 \n"
            "T=0 S=1 X=0 N=0 Z=1 V=0 C=1 IMASK=7\n"
            "cycles: 4294967299\n"
            "10000000: 4e71                nop\n");
  EXPECT_STREQ(GetVariable(*dbg, "_NextDisasm"), "$10000000");
  EXPECT_EQ(Run("r .D2"), "D2 = $22222222\n");
  EXPECT_EQ(Run("r sp"), "sp = $00000107\n");
  EXPECT_EQ(Run("r d2 .d1+1"), "");
  EXPECT_EQ(r.d[2], 0x11111112u);
  EXPECT_EQ(Run("r x1"), "Error: invalid register \"x1\"\n");
  EXPECT_EQ(Run("r d2 )"), "Error: invalid argument \")\"\n");
  EXPECT_EQ(Run("r d2 1 2"), "Error: incorrect number of arguments\n");
}

}  // namespace
