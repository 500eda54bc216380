// The dispatch table and the debugger's decode table both follow from the instruction
// descriptions; these checks pin the dispatched set and the decoding of chosen opcodes.
#include <gtest/gtest.h>

#include "cpu/handler_registry.h"
#include "debugger/decode_table.h"

namespace {

TEST(OpcodeTable, DispatchesTheDesignedSet) {
  int dispatched = 0;
  for (int op = 0; op < 65536; ++op) dispatched += OpcodeDispatched(uint16_t(op));
  EXPECT_EQ(dispatched, 46109);
  EXPECT_EQ(65536 - dispatched, 19427);
  EXPECT_EQ(DistinctHandlerCount(), 1546);
}

TEST(OpcodeTable, LegalDecodesAreExactlyTheDispatchedOpcodes) {
  BuildDecodeTable();
  for (int op = 0; op < 65536; ++op)
    ASSERT_EQ(DecodeTable[op].mnemonic != MnIllegal, OpcodeDispatched(uint16_t(op)))
        << std::hex << "opcode " << op;
}

TEST(OpcodeTable, DifferencesFromTheMc68000) {
  // Not dispatched: TAS, ILLEGAL, line A and line F, MOVEQ with bit 8 set.
  for (uint16_t op : {0x4AC0, 0x4AFB, 0x4AFC, 0xA000, 0xAFFF, 0xF000, 0xFFFF, 0x7100, 0x42C0,
                      0x4E78, 0x4E7F})
    EXPECT_FALSE(OpcodeDispatched(op)) << std::hex << op;
  // Dispatched although the MC68000 lacks them: RTD, BTST #n,#imm, BCHG on PC-relative,
  // LEA (An)+, JMP -(An), MOVEM regs to (An)+, MOVEM -(An) to regs, TST.W An, CHK An.
  for (uint16_t op : {0x4E74, 0x083C, 0x087A, 0x41D8, 0x4EE0, 0x48D8, 0x4CE0, 0x4A48, 0x4188})
    EXPECT_TRUE(OpcodeDispatched(op)) << std::hex << op;
}

struct DecodeCase {
  uint16_t opcode;
  const char* mnemonic;
  int size, condition;
  int source_mode, source_register;
  int destination_mode, destination_register;
};

TEST(DecodeTable, DecodesChosenOpcodes) {
  BuildDecodeTable();
  const DecodeCase cases[] = {
      {0x4E75, "rts", SizeNone, 0, NoMode, 0, NoMode, 0},
      {0x4AFC, "illegal", SizeNone, 0, NoMode, 0, NoMode, 0},
      {0x303C, "move", SizeWord, 0, Immd, 4, Dreg, 0},
      {0x7001, "move", SizeLong, 0, ImmQuick, 1, Dreg, 0},
      {0x5048, "adda", SizeWord, 0, ImmQuick, 8, Areg, 0},
      {0x5008, "illegal", SizeNone, 0, NoMode, 0, NoMode, 0},
      {0x6000, "bcc", SizeWord, 0, ImmWord, 0, NoMode, 0},
      {0x6002, "bcc", SizeByte, 0, ImmQuick, 2, NoMode, 0},
      {0x6100, "bsr", SizeWord, 0, ImmWord, 0, NoMode, 0},
      {0x6102, "bsr", SizeByte, 0, ImmQuick, 2, NoMode, 0},
      {0x51C8, "dbcc", SizeWord, 1, Dreg, 0, ImmWord, 0},
      {0x0800, "btst", SizeLong, 0, ImmWord, 0, Dreg, 0},
      {0x0810, "btst", SizeByte, 0, ImmWord, 0, Aind, 0},
      {0x48E7, "MVMLE", SizeLong, 0, ImmWord, 0, Apdi, 7},
      {0x4CDF, "MVMEL", SizeLong, 0, ImmWord, 0, Aipi, 7},
      {0xE148, "lsl", SizeWord, 0, ImmQuick, 8, Dreg, 0},
      {0x4E4F, "trap", SizeNone, 0, ImmQuick, 15, NoMode, 0},
      {0x3E1F, "move", SizeWord, 0, Aipi, 7, Dreg, 7},
      {0xC389, "exg", SizeLong, 0, Dreg, 1, Areg, 1},
      {0xE7D0, "ROLW", SizeWord, 0, Aind, 0, NoMode, 0},
      {0x8308, "sbcd", SizeByte, 0, Apdi, 0, Apdi, 1},
  };
  for (const DecodeCase& c : cases) {
    const DecodedInstruction& d = DecodeTable[c.opcode];
    SCOPED_TRACE(testing::Message() << std::hex << "opcode " << c.opcode);
    EXPECT_STREQ(MnemonicTable[d.mnemonic], c.mnemonic);
    if (d.mnemonic == MnIllegal) {
      EXPECT_FALSE(d.uses_source);
      EXPECT_FALSE(d.uses_destination);
      continue;
    }
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.condition, c.condition);
    EXPECT_EQ(d.source_mode, c.source_mode);
    if (c.source_mode != Immd && c.source_mode != ImmWord) {
      EXPECT_EQ(d.source_register, c.source_register);
    }
    EXPECT_EQ(d.destination_mode, c.destination_mode);
    if (c.destination_mode != NoMode && c.destination_mode != ImmWord) {
      EXPECT_EQ(d.destination_register, c.destination_register);
    }
    EXPECT_EQ(d.uses_destination, c.destination_mode != NoMode);
  }
}

}  // namespace
