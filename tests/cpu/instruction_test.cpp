// Instruction behaviour that this CPU defines for itself: the forms it accepts beyond the
// MC68000, divide by zero, counts beyond the operand size and the other decisions that
// the single-instruction reference vectors do not cover.
#include <vector>

#include "cpu_fixture.h"

namespace cputest {
namespace {

// Every case starts with 0x100 bytes zeroed on each side of this address, so a case that reads
// here without writing first, such as the divide by zero through (A0)+, gets 0.
constexpr uint32_t Data = 0x10004000;  // a scratch data area
uint32_t Pc() { return GetPc(); }
uint16_t Sr() { return MakeSr(); }

// One table row: code is copied to CodeBase, arrange sets up registers and memory, a single step
// runs, then check inspects the result. Both callbacks are plain function pointers, so their
// lambdas can't capture anything and work on the global CPU state alone.
struct Case {
  const char* what;
  std::vector<uint16_t> code;
  void (*arrange)();
  void (*check)();
};

// Stands in for arrange where the cleared D registers and memory are enough; the loop calls the
// pointer unconditionally, so a null one would crash.
void Nothing() {}

const Case Cases[] = {
    {"DIVU.W by zero changes nothing but still post-increments", {0x80D8},  // DIVU (A0)+,D0
     [] { Regs.a[0] = Data; Regs.d[0] = 1234; SetFlagN(true); SetFlagC(true); },
     [] {
       EXPECT_EQ(Regs.a[0], Data + 2);
       EXPECT_EQ(Regs.d[0], 1234u);
       // N (8) and C (1) were set beforehand, and 8 + 1 = 0x09 shows that both survive while X, Z
       // and V stay clear.
       EXPECT_EQ(Sr() & 0x1F, 0x09);
     }},
    {"DIVS.W 0x80000000 by -1 overflows without faulting", {0x81FC, 0xFFFF},  // DIVS #-1,D0
     [] { Regs.d[0] = 0x80000000; },
     [] {
       // The quotient 2^31 doesn't fit the 16-bit result, so D0 is kept. The same division on
       // int32_t is undefined in C++ and traps on some hosts, hence the case.
       EXPECT_EQ(Regs.d[0], 0x80000000u);
       EXPECT_EQ(FlagN(), true);
       EXPECT_EQ(FlagV(), true);
     }},
    {"DIVU.W overflow sets N and V only", {0x80FC, 0x0001},  // DIVU #1,D0
     [] { Regs.d[0] = 0x00010000; SetFlagZ(true); SetFlagC(true); },
     [] {
       EXPECT_EQ(Regs.d[0], 0x00010000u);
       // Z and C were set beforehand and must survive, while the overflow adds N and V: 4 + 1 + 8
       // + 2 = 0x0F. X is left out by the mask.
       EXPECT_EQ(Sr() & 0x0F, 0x0F);
     }},
    {"DIVS.W -7 by 2", {0x81FC, 0x0002},
     [] { Regs.d[0] = uint32_t(-7); },
     [] { EXPECT_EQ(Regs.d[0], 0xFFFFFFFDu); }},
    {"ASR.L by 40 fills with the sign, C = X = sign", {0xE2A0},  // ASR.L D1,D0
     [] { Regs.d[0] = 0x80000001; Regs.d[1] = 40; },
     [] {
       // Shifting a 32-bit value by 40 is undefined in C++, so the CPU has to treat such counts
       // separately. The last bit shifted out is a copy of the sign, which gives C and X.
       EXPECT_EQ(Regs.d[0], 0xFFFFFFFFu);
       EXPECT_EQ(FlagC(), true);
       EXPECT_EQ(Regs.x, 1);
     }},
    {"LSR.L by 64 is a count of 0", {0xE2A8},  // LSR.L D1,D0
     [] { Regs.d[0] = 0x12345678; Regs.d[1] = 64; Regs.x = 1; SetFlagC(true); },
     [] {
       // Register counts are taken modulo 64, so 64 becomes 0: the value and X stay, yet C is
       // still cleared.
       EXPECT_EQ(Regs.d[0], 0x12345678u);
       EXPECT_EQ(FlagC(), false);
       EXPECT_EQ(Regs.x, 1);
     }},
    {"LSL.B by 9 gives 0 with C = X = 0", {0xE328},  // LSL.B D1,D0
     [] { Regs.d[0] = 0xFF; Regs.d[1] = 9; Regs.x = 1; },
     [] {
       EXPECT_EQ(Regs.d[0] & 0xFF, 0u);
       // The eighth shift moves out the original bit 0, a 1; the ninth moves out a 0 that came in
       // from the right. A count of 8 would therefore leave C and X set.
       EXPECT_EQ(FlagC(), false);
       EXPECT_EQ(Regs.x, 0);
     }},
    {"ROXL.B by 9 gives back the byte and X", {0xE330},  // ROXL.B D1,D0
     [] { Regs.d[0] = 0xA5; Regs.d[1] = 9; Regs.x = 1; },
     [] {
       // The rotation runs through 9 bits, the byte plus X, so a count of 9 is one full turn.
       EXPECT_EQ(Regs.d[0] & 0xFF, 0xA5u);
       EXPECT_EQ(Regs.x, 1);
     }},
    {"ROXR.W with count 0 sets C to X", {0xE270},  // ROXR.W D1,D0
     [] { Regs.d[0] = 0x1234; Regs.d[1] = 0; Regs.x = 1; SetFlagC(false); },
     [] { EXPECT_EQ(FlagC(), true); }},
    {"MOVEM.L D0/A7,-(A7) stores A7 from before and drops it by 8", {0x48E7, 0x8001},
     [] { Regs.d[0] = 0x11111111; },
     [] {
       // The mask is reversed for -(An): in 0x8001, bit 15 is D0 and bit 0 is A7. A7 goes first,
       // to the higher address, and D0 lands below it.
       EXPECT_EQ(Regs.a[7], StackTop - 8);
       EXPECT_EQ(DeviceGetLong(StackTop - 8), 0x11111111u);
       EXPECT_EQ(DeviceGetLong(StackTop - 4), StackTop);
     }},
    {"MOVEM.W (A0)+,D0/A0 leaves A0 after the second word", {0x4C98, 0x0101},
     [] { Regs.a[0] = Data; DevicePutWord(Data, 0x8001); DevicePutWord(Data + 2, 0x1234); },
     [] {
       // Word loads are sign-extended to the full register, so 0x8001 becomes 0xFFFF8001.
       EXPECT_EQ(Regs.d[0], 0xFFFF8001u);
       // A0 is itself in the list and is loaded with 0x1234, but the final address is written back
       // last and replaces it.
       EXPECT_EQ(Regs.a[0], Data + 4);
     }},
    {"MOVEM registers to (An)+ stores as (An)", {0x48D8, 0x0003},  // MOVEM.L D0-D1,(A0)+
     [] { Regs.a[0] = Data; Regs.d[0] = 0xAAAA0000; Regs.d[1] = 0x0000BBBB; },
     [] {
       EXPECT_EQ(Regs.a[0], Data);
       EXPECT_EQ(DeviceGetLong(Data), 0xAAAA0000u);
       EXPECT_EQ(DeviceGetLong(Data + 4), 0x0000BBBBu);
     }},
    {"MOVEM -(An) to registers loads as (An)", {0x4CE0, 0x0003},  // MOVEM.L -(A0),D0-D1
     [] { Regs.a[0] = Data; DevicePutLong(Data, 0x01020304); DevicePutLong(Data + 4, 0x05060708); },
     [] {
       EXPECT_EQ(Regs.a[0], Data);
       EXPECT_EQ(Regs.d[0], 0x01020304u);
       EXPECT_EQ(Regs.d[1], 0x05060708u);
     }},
    {"LEA (A0)+,A0 assigns the destination last", {0x41D8},
     [] { Regs.a[0] = Data; },
     [] { EXPECT_EQ(Regs.a[0], Data); }},
    {"LEA -(A1),A2 uses the decremented register", {0x45E1},
     [] { Regs.a[1] = Data; },
     [] {
       // The step is 4, as for a long operand, although LEA reads no memory.
       EXPECT_EQ(Regs.a[1], Data - 4);
       EXPECT_EQ(Regs.a[2], Data - 4);
     }},
    {"JMP (A0)+ jumps to A0 and adds 4", {0x4ED8},
     [] { Regs.a[0] = HandlerFor(100); },
     [] {
       EXPECT_EQ(Pc(), HandlerFor(100));
       EXPECT_EQ(Regs.a[0], HandlerFor(100) + 4);
     }},
    {"JSR (A7) jumps where A7 pointed before the push", {0x4E97},
     [] { Regs.a[7] = HandlerFor(101); },
     [] {
       EXPECT_EQ(Pc(), HandlerFor(101));
       // The return address is pushed just below the jump target, because A7 held that target. If
       // the target were taken after the push, the jump would land 4 bytes too low.
       EXPECT_EQ(DeviceGetLong(HandlerFor(101) - 4), CodeBase + 2);
     }},
    {"BCHG on a PC-relative operand writes there", {0x087A, 0x0000, 0x0100},  // BCHG #0,(256,PC)
     Nothing,
     [] {
       // The displacement counts from its own extension word, which follows the opcode and the bit
       // number, hence CodeBase + 4. The byte was cleared before the step, so flipping bit 0 gives
       // 1, and Z reports the old bit.
       EXPECT_EQ(DeviceGetByte(CodeBase + 4 + 0x100), 1u);
       EXPECT_EQ(FlagZ(), true);
     }},
    {"BTST #n,#data tests the low byte of the second word", {0x083C, 0x0009, 0x00FD},
     Nothing,
     [] { EXPECT_EQ(FlagZ(), true); }},  // bit 9 mod 8 = 1 of 0xFD is clear
    {"BTST D1,D0 takes the bit number modulo 32", {0x0300},
     [] { Regs.d[0] = 2; Regs.d[1] = 33; },
     [] { EXPECT_EQ(FlagZ(), false); }},
    {"TST.W A0 tests the low word", {0x4A48},
     [] { Regs.a[0] = 0x00018000; },
     [] {
       // The low word 0x8000 is negative, whereas the whole register 0x00018000 would be positive.
       EXPECT_EQ(FlagN(), true);
       EXPECT_EQ(FlagZ(), false);
     }},
    {"CHK.W A1,D0 with an address register bound", {0x4189},
     [] { Regs.a[1] = 5; Regs.d[0] = 6; },
     [] {
       EXPECT_EQ(Pc(), HandlerFor(6));
       EXPECT_EQ(FlagN(), false);
       // The exception frame is the SR word at A7 with the PC long above it, so the saved PC is
       // read at A7 + 2. It points past the one-word CHK.
       EXPECT_EQ(DeviceGetLong(Regs.a[7] + 2), CodeBase + 2);
     }},
    {"CHK.W within bounds does nothing", {0x41BC, 0x0005},  // CHK #5,D0
     [] { Regs.d[0] = 5; },
     [] { EXPECT_EQ(Pc(), CodeBase + 4); }},
    {"MOVE.B (A7)+ steps A7 by 2", {0x101F},
     Nothing,
     [] { EXPECT_EQ(Regs.a[7], StackTop + 2); }},
    {"MOVE.W (A0)+,-(A0) forms the destination after the increment", {0x3118},
     [] { Regs.a[0] = Data; DevicePutWord(Data, 0xBEEF); },
     [] {
       EXPECT_EQ(Regs.a[0], Data);
       EXPECT_EQ(DeviceGetWord(Data), 0xBEEFu);
     }},
    {"MOVE to SR in user mode leaves (A0)+ alone", {0x46D8},
     [] { Regs.a[0] = Data; MakeSr(); Regs.sr &= 0xDFFF; MakeFromSr(); },
     [] {
       // The privilege check has to come before the operand is evaluated, or A0 would already have
       // moved by 2.
       EXPECT_EQ(Regs.a[0], Data);
       EXPECT_EQ(Pc(), HandlerFor(8));
     }},
    {"MOVE SR,D0 is allowed in user mode", {0x40C0},
     [] { Regs.sr = 0x0013; MakeFromSr(); },
     [] { EXPECT_EQ(Regs.d[0] & 0xFFFF, 0x0013u); }},
    {"MOVE.W (A7)+,CCR uses the low byte and steps by 2", {0x44DF},
     [] { Regs.a[7] = Data; DevicePutWord(Data, 0xFF15); },
     [] {
       // The low byte 0x15 sets X, Z and C; the high byte 0xFF must not reach the system half of
       // SR, which keeps 0x20.
       EXPECT_EQ(Sr(), 0x2015);
       EXPECT_EQ(Regs.a[7], Data + 2);
     }},
    {"ANDI #0,CCR clears the flags only", {0x023C, 0x0000},
     [] { Regs.sr = 0x231F; MakeFromSr(); },
     [] { EXPECT_EQ(Sr(), 0x2300); }},
    {"ADDX.L of zeros keeps Z", {0xD181},  // ADDX.L D1,D0
     [] { SetFlagZ(true); Regs.x = 0; },
     [] { EXPECT_EQ(FlagZ(), true); }},
    {"NEGX.B of 0xFF with X set", {0x4000},
     [] { Regs.d[0] = 0xFF; Regs.x = 1; SetFlagZ(false); },
     [] {
       EXPECT_EQ(Regs.d[0] & 0xFF, 0u);
       EXPECT_EQ(FlagC(), true);
       // 0 - 0xFF - 1 leaves a zero byte, but NEGX can only clear Z, so the cleared flag stays
       // clear.
       EXPECT_EQ(FlagZ(), false);
     }},
    {"ABCD 0x99 + 0x01 carries with Z unchanged", {0xC101},  // ABCD D1,D0
     [] { Regs.d[0] = 0x99; Regs.d[1] = 0x01; Regs.x = 0; SetFlagZ(true); },
     [] {
       EXPECT_EQ(Regs.d[0] & 0xFF, 0u);
       EXPECT_EQ(FlagC(), true);
       EXPECT_EQ(FlagZ(), true);
     }},
    {"SBCD 0x00 - 0x01 borrows to 0x99", {0x8101},
     [] { Regs.d[0] = 0x00; Regs.d[1] = 0x01; Regs.x = 0; },
     [] {
       // In decimal, 0 - 1 wraps to 99, and the borrow goes to X.
       EXPECT_EQ(Regs.d[0] & 0xFF, 0x99u);
       EXPECT_EQ(Regs.x, 1);
     }},
    {"NBCD of 0x99 with X set gives 0 with a borrow", {0x4800},
     [] { Regs.d[0] = 0x99; Regs.x = 1; SetFlagZ(true); },
     [] {
       // 0 - 99 - 1 is -100 in decimal, which leaves 00 and a borrow.
       EXPECT_EQ(Regs.d[0] & 0xFF, 0u);
       EXPECT_EQ(FlagC(), true);
       EXPECT_EQ(FlagZ(), true);
     }},
    {"DBF on a zero low word falls through and leaves the high word", {0x51C8, 0xFFFE},
     [] { Regs.d[0] = 0x12340000; },
     [] {
       // Only the low word counts: 0 goes to 0xFFFF, which ends the loop, and no borrow reaches
       // 0x1234 above it.
       EXPECT_EQ(Regs.d[0], 0x1234FFFFu);
       EXPECT_EQ(Pc(), CodeBase + 4);
     }},
    {"DBF on a non-zero low word branches", {0x51C8, 0xFFFE},
     [] { Regs.d[0] = 0x12340001; },
     [] {
       EXPECT_EQ(Regs.d[0], 0x12340000u);
       // The displacement -2 counts from CodeBase + 2, so the branch returns to the instruction
       // itself.
       EXPECT_EQ(Pc(), CodeBase);
     }},
    {"LINK A7 stores the decremented A7", {0x4E57, 0xFFF0},
     Nothing,
     [] {
       // A7 drops by 4 before it is stored, so the stack holds its own address; the displacement
       // 0xFFF0 then takes off another 16.
       EXPECT_EQ(DeviceGetLong(StackTop - 4), StackTop - 4);
       EXPECT_EQ(Regs.a[7], StackTop - 4 - 16);
     }},
    {"RTE to user mode swaps the stacks after popping", {0x4E73},
     [] {
       Regs.a[7] = StackTop - 6;
       DevicePutWord(StackTop - 6, 0x0000);
       DevicePutLong(StackTop - 4, HandlerFor(102));
     },
     [] {
       EXPECT_EQ(Regs.s, 0);
       EXPECT_EQ(Regs.a[7], UserStackTop);
       // The 6-byte frame is popped from the supervisor stack first, so that pointer is back at
       // StackTop when it is put aside for the user one.
       EXPECT_EQ(Regs.other_sp, StackTop);
       EXPECT_EQ(Pc(), HandlerFor(102));
     }},
    {"absw 0x8000 addresses 0xFFFF8000", {0x41F8, 0x8000},  // LEA $8000.W,A0
     Nothing,
     [] { EXPECT_EQ(Regs.a[0], 0xFFFF8000u); }},
    {"Ad8r with a word index of 0xFFFF subtracts 1", {0x41F0, 0x1000},  // LEA (0,A0,D1.W),A0
     [] { Regs.a[0] = Data; Regs.d[1] = 0x0001FFFF; },
     [] { EXPECT_EQ(Regs.a[0], Data - 1); }},
    {"Ad8r with a long index uses all 32 bits", {0x41F0, 0x1800},  // LEA (0,A0,D1.L),A0
     [] { Regs.a[0] = Data; Regs.d[1] = 0x0001FFFF; },
     [] { EXPECT_EQ(Regs.a[0], Data + 0x0001FFFF); }},
    {"MOVEP.W with a negative displacement", {0x0108, 0xFFFE},  // MOVEP.W -2(A0),D0
     [] { Regs.a[0] = Data; DevicePutByte(Data - 2, 0x12); DevicePutByte(Data, 0x34); Regs.d[0] = 0xAAAA0000; },
     [] { EXPECT_EQ(Regs.d[0], 0xAAAA1234u); }},
};

using Instructions = CpuTest;

// Runs the whole table in one test. The checks are non-fatal expectations, so a failing case is
// named by its trace and the later ones still run.
TEST_F(Instructions, DefinedBehaviour) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t a = Data - 0x100; a < Data + 0x100; a += 4) DevicePutLong(a, 0);
    std::vector<uint16_t> code = c.code;
    // A NOP follows the code, in place of words left by a longer earlier case.
    code.push_back(0x4E71);
    uint32_t at = CodeBase;
    for (uint16_t w : code) {
      DevicePutWord(at, w);
      at += 2;
    }
    // The BCHG case writes here, outside the area cleared above, and expects to find bit 0 clear.
    DevicePutWord(CodeBase + 4 + 0x100, 0);
    StartAt(CodeBase);
    // Cases such as ADDX.L of zeros rely on these. Clearing must come before arrange, which sets
    // the registers a case needs.
    for (int i = 0; i < 8; ++i) Regs.d[i] = 0;
    c.arrange();
    Step();
    c.check();
  }
}

// N and Z are kept as a result and V, C as bytes: every combination of the four, written
// through MOVE to CCR, reads back the same through the register snapshot and through each
// of the sixteen conditions (Scc).
TEST_F(Instructions, EveryConditionCodeValueReadsBackThroughSnapshotAndConditions) {
  // 32 values cover X as well as the four condition flags.
  for (uint16_t ccr = 0; ccr < 32; ++ccr) {
    const bool n = ccr & 8, z = ccr & 4, v = ccr & 2, c = ccr & 1;
    // Indexed by the condition field of the opcode. With CCR 9 (N and C set), entry 5 (C set) and
    // entry 13 (N differs from V) hold, while entry 2 (neither C nor Z) doesn't.
    const bool holds[16] = {true,  false,      !c && !z, c || z,  !c, c, !z, z,
                            !v,    v,          !n,       n,       n == v, n != v,
                            !z && n == v,      z || n != v};
    for (uint16_t cond = 0; cond < 16; ++cond) {
      SCOPED_TRACE(testing::Message() << "CCR " << ccr << " condition " << cond);
      StartAt(CodeBase);
      DevicePutWord(CodeBase, 0x44FC);  // MOVE #ccr,CCR
      DevicePutWord(CodeBase + 2, ccr);
      // The condition sits in bits 8 to 11: condition 7 gives 0x57C0, which is SEQ D0.
      DevicePutWord(CodeBase + 4, uint16_t(0x50C0 | (cond << 8)));  // Scc D0
      Regs.d[0] = 0x12345678;
      Step(2);
      // Scc writes just the low byte, 0xFF or 0, so 0x123456 must remain above it.
      EXPECT_EQ(Regs.d[0], holds[cond] ? 0x123456FFu : 0x12345600u);
      RegisterSnapshot r;
      GetCpuRegisters(&r);
      EXPECT_EQ(r.sr & 0x1F, ccr);
      // The snapshot also carries the flags as separate fields, which must agree with its SR.
      // Comparing them as vectors shows all five in one failure message.
      EXPECT_EQ((std::vector<int>{r.x, r.n, r.z, r.v, r.c}),
                (std::vector<int>{(ccr >> 4) & 1, n, z, v, c}));
    }
  }
}

}  // namespace
}  // namespace cputest
