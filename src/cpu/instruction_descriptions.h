// The 122 instruction descriptions: each pairs a 16-bit opcode pattern with a text giving
// the mnemonic, the size and the operands with their allowed addressing modes. They are
// the one source from which both the CPU's opcode table and the debugger's decode table
// are built (ExpandInstructionDescriptions).
#pragma once
#include <cstdint>

// Addressing modes of decoded operands. 0..11 are the twelve effective-address modes;
// the immediates carried in extension words or in the opcode follow.
enum AddressingMode : uint8_t {
  Dreg = 0,
  Areg = 1,
  Aind = 2,
  Aipi = 3,
  Apdi = 4,
  Ad16 = 5,
  Ad8r = 6,
  absw = 7,
  absl = 8,
  PC16 = 9,
  PC8r = 10,
  Immd = 11,      // an immediate of the operation's size in extension words
  ImmByte = 12,   // a byte immediate in one extension word
  ImmWord = 13,   // one extension word
  ImmLong = 14,   // two extension words
  ImmQuick = 15,  // a value carried in the opcode itself
  NoMode = 16,
  IllegalMode = 17,
};
constexpr int AddressingModeCount = 18;

// Four-character names of the addressing modes, indexed by AddressingMode.
extern const char* const AddressingModeName[AddressingModeCount];

// One description: 16 pattern characters (most significant bit first) and the text.
struct InstructionDescription {
  const char* pattern;
  const char* text;
};
constexpr int InstructionDescriptionCount = 122;
extern const InstructionDescription InstructionDescriptions[InstructionDescriptionCount];

// Mnemonic numbers and texts (shown by the disassembler unchanged).
constexpr int MnemonicCount = 87;
extern const char* const MnemonicTable[MnemonicCount];
enum Mnemonic : uint8_t {
  MnIllegal = 0, MnOr, MnAnd, MnEor, MnOrSr, MnAndSr, MnEorSr, MnSub, MnSuba, MnSubx,
  MnSbcd, MnAdd, MnAdda, MnAddx, MnAbcd, MnNeg, MnNegx, MnNbcd, MnClr, MnNot, MnTst,
  MnBtst, MnBchg, MnBclr, MnBset, MnCmp, MnCmpm, MnCmpa, MnMovepRegToMem,
  MnMovepMemToReg, MnMove, MnMovea, MnMoveFromSr, MnMoveToSr, MnSwap, MnExg, MnExt,
  MnMovemRegToMem, MnMovemMemToReg, MnTrap, MnMoveToUsp, MnMoveFromUsp, MnReset, MnNop,
  MnStop, MnRte, MnRtd, MnLink, MnUnlk, MnRts, MnTrapv, MnRtr, MnJsr, MnJmp, MnBsr, MnBcc,
  MnLea, MnPea, MnDbcc, MnScc, MnDivu, MnDivs, MnMulu, MnMuls, MnAsr, MnAsl, MnLsr, MnLsl,
  MnRol, MnRor, MnRoxl, MnRoxr, MnAsrMem, MnAslMem, MnLsrMem, MnLslMem, MnRolMem, MnRorMem,
  MnRoxlMem, MnRoxrMem, MnChk, MnMovec2, MnMove2c, MnCas, MnDivl, MnMull, MnMoveq,
};

// Operand sizes of decoded instructions.
enum OperandSize : uint8_t { SizeNone = 0, SizeByte = 1, SizeWord = 2, SizeLong = 3 };

// One opcode word, decoded.
struct DecodedInstruction {
  uint8_t mnemonic;   // index into MnemonicTable; 0 ("illegal") when no row produces it
  uint8_t size;       // OperandSize
  uint8_t condition;  // 0..15 for the conditional instructions, else 0
  bool uses_source;
  bool uses_destination;
  uint8_t source_mode;  // AddressingMode; NoMode when absent
  uint8_t source_register;  // register number, or the value of an ImmQuick field
  uint8_t destination_mode;
  uint8_t destination_register;
};

// Where an operand's register (or quick value) sits in the opcode; the CPU's handlers
// decode it from there at run time.
enum RegisterField : uint8_t {
  FieldNone = 0,
  FieldLow3 = 1,    // bits 2-0
  FieldHigh3 = 2,   // bits 11-9
  FieldQuick3 = 3,  // bits 11-9 as a quick value, 0 meaning 8
  FieldByte8 = 4,   // bits 7-0, sign-extended
  FieldTrap4 = 5,   // bits 3-0
};

// An opcode as expanded from its description, with what the CPU needs beyond the decode.
struct ExpandedOpcode {
  DecodedInstruction decoded;
  int16_t row;  // index of the producing description, -1 for illegal opcodes
  uint8_t source_field, destination_field;  // RegisterField of each operand
};

// Expands the 122 descriptions into 65,536 records (index = opcode word). Opcodes no row
// produces get mnemonic 0, row -1 and no operands. An inconsistent description is a fault
// of the table itself and ends the program with a message.
void ExpandInstructionDescriptions(ExpandedOpcode* table);
