/*
 * Turns rows of bit patterns and operand text into one decoded instruction for each of the 65536
 * opcodes. All entries of the caller's table are first marked free; then each row is expanded by
 * running through the values of its variable bits, collecting the letter fields and parsing the
 * text again for that opcode. Operand parsing may drop a combination, which leaves its entry free
 * for another row. A mistake in the table, such as an unknown letter or two rows claiming one
 * opcode, prints a message and aborts the process.
 */
#include "cpu/instruction_descriptions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Indexed by addressing mode, so the order must match the mode constants. The first twelve names
// are also what the bracket lists in the descriptions are matched against, by their first four
// characters, and so must differ within those.
const char* const AddressingModeName[AddressingModeCount] = {
    "Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16", "Ad8r", "absw", "absl",
    "PC16", "PC8r", "Immd", "ImmByte", "ImmWord", "ImmLong", "ImmQuick", "NoMode", "IllegalMode"};

// The index is the mnemonic number stored in the decoded entry, so the order must match the Mn
// constants. Lookup ignores case and takes the first match: two spellings that differ only in case
// could not be told apart.
const char* const MnemonicTable[MnemonicCount] = {
    "illegal", "or",      "and",     "eor",   "ORSR",  "ANDSR", "EORSR",  "sub",   "suba",
    "subx",    "sbcd",    "add",     "adda",  "addx",  "abcd",  "neg",    "negx",  "nbcd",
    "clr",     "not",     "tst",     "btst",  "bchg",  "bclr",  "bset",   "cmp",   "cmpm",
    "cmpa",    "MVPRM",   "MVPMR",   "move",  "movea", "MVSR2", "MV2SR",  "swap",  "exg",
    "ext",     "MVMLE",   "MVMEL",   "trap",  "MVR2USP", "MVUSP2R", "reset", "nop", "stop",
    "rte",     "rtd",     "link",    "unlk",  "rts",   "trapv", "rtr",    "jsr",   "jmp",
    "bsr",     "bcc",     "lea",     "pea",   "dbcc",  "scc",   "divu",   "divs",  "mulu",
    "muls",    "asr",     "asl",     "lsr",   "lsl",   "rol",   "ror",    "roxl",  "roxr",
    "ASRW",    "ASLW",    "LSRW",    "LSLW",  "ROLW",  "RORW",  "ROXLW",  "ROXRW", "chk",
    "MOVEC2",  "MOVE2C",  "CAS",     "DIVL",  "MULL",  "moveq"};

// Pattern letters: z size; d/D destination mode/register; s/S source mode/register;
// r/R register; c condition; C branch condition; f shift direction; i 8-bit immediate;
// I branch displacement; j quick value (0 means 8); J trap vector.
const InstructionDescription InstructionDescriptions[InstructionDescriptionCount] = {
    {"0000000000111100", "ORSR.B  #1"},
    {"0000000001111100", "ORSR.W  #1"},
    {"00000000zzdddDDD", "OR.z    #z,d[!Areg]"},
    {"0000001000111100", "ANDSR.B #1"},
    {"0000001001111100", "ANDSR.W #1"},
    {"00000010zzdddDDD", "AND.z   #z,d[!Areg]"},
    {"00000100zzdddDDD", "SUB.z   #z,d[!Areg]"},
    {"00000110zzdddDDD", "ADD.z   #z,d[!Areg]"},
    {"0000100000sssSSS", "BTST    #1,s[!Areg]"},
    {"0000100001sssSSS", "BCHG    #1,s[!Areg,Immd]"},
    {"0000100010sssSSS", "BCLR    #1,s[!Areg,Immd]"},
    {"0000100011sssSSS", "BSET    #1,s[!Areg,Immd]"},
    {"0000101000111100", "EORSR.B #1"},
    {"0000101001111100", "EORSR.W #1"},
    {"00001010zzdddDDD", "EOR.z   #z,d[!Areg]"},
    {"00001100zzdddDDD", "CMP.z   #z,d[!Areg]"},
    {"0000rrr100dddDDD", "MVPMR.W d[Areg-Ad16],Dr"},
    {"0000rrr101dddDDD", "MVPMR.L d[Areg-Ad16],Dr"},
    {"0000rrr110dddDDD", "MVPRM.W Dr,d[Areg-Ad16]"},
    {"0000rrr111dddDDD", "MVPRM.L Dr,d[Areg-Ad16]"},
    {"0000rrr100sssSSS", "BTST    Dr,s[!Areg]"},
    {"0000rrr101sssSSS", "BCHG    Dr,s[!Areg,Immd]"},
    {"0000rrr110sssSSS", "BCLR    Dr,s[!Areg,Immd]"},
    {"0000rrr111sssSSS", "BSET    Dr,s[!Areg,Immd]"},
    {"0001DDDdddsssSSS", "MOVE.B  s,d[!Areg]"},
    {"0010DDDdddsssSSS", "MOVEA.L s,d[Areg]"},
    {"0010DDDdddsssSSS", "MOVE.L  s,d[!Areg]"},
    {"0011DDDdddsssSSS", "MOVEA.W s,d[Areg]"},
    {"0011DDDdddsssSSS", "MOVE.W  s,d[!Areg]"},
    {"01000000zzdddDDD", "NEGX.z  d[!Areg]"},
    {"0100000011dddDDD", "MVSR2.W d[!Areg]"},
    {"01000010zzdddDDD", "CLR.z   d[!Areg]"},
    {"01000100zzdddDDD", "NEG.z   d[!Areg]"},
    {"0100010011sssSSS", "MV2SR.B s[!Areg]"},
    {"01000110zzdddDDD", "NOT.z   d[!Areg]"},
    {"0100011011sssSSS", "MV2SR.W s[!Areg]"},
    {"0100100000dddDDD", "NBCD.B  d[!Areg]"},
    {"0100100001sssSSS", "SWAP.L  s[Dreg]"},
    {"0100100001sssSSS", "PEA.L   s[!Dreg,Areg,Immd]"},
    {"0100100010dddDDD", "EXT.W   d[Dreg]"},
    {"0100100010dddDDD", "MVMLE.W #1,d[!Dreg,Areg]"},
    {"0100100011dddDDD", "EXT.L   d[Dreg]"},
    {"0100100011dddDDD", "MVMLE.L #1,d[!Dreg,Areg]"},
    {"01001010zzdddDDD", "TST.z   d"},
    {"0100110010sssSSS", "MVMEL.W #1,s[!Dreg,Areg,Immd]"},
    {"0100110011sssSSS", "MVMEL.L #1,s[!Dreg,Areg,Immd]"},
    {"010011100100JJJJ", "TRAP    #J"},
    {"0100111001010rrr", "LINK.L  Ar,#1"},
    {"0100111001011rrr", "UNLK.L  Ar"},
    {"0100111001100rrr", "MVR2USP.L Ar"},
    {"0100111001101rrr", "MVUSP2R.L Ar"},
    {"0100111001110000", "RESET"},
    {"0100111001110001", "NOP"},
    {"0100111001110010", "STOP    #1"},
    {"0100111001110011", "RTE"},
    {"0100111001110100", "RTD     #1"},
    {"0100111001110101", "RTS"},
    {"0100111001110110", "TRAPV"},
    {"0100111001110111", "RTR"},
    {"0100111010sssSSS", "JSR.L   s[!Dreg,Areg,Immd]"},
    {"0100rrr110sssSSS", "CHK.W   s,Dr"},
    {"0100111011sssSSS", "JMP.L   s[!Dreg,Areg,Immd]"},
    {"0100rrr111sssSSS", "LEA.L   s[!Dreg,Areg,Immd],Ar"},
    {"0101jjj0zzdddDDD", "ADDA.z  #j,d[Areg]"},
    {"0101jjj0zzdddDDD", "ADD.z   #j,d[!Areg]"},
    {"0101jjj1zzdddDDD", "SUBA.z  #j,d[Areg]"},
    {"0101jjj1zzdddDDD", "SUB.z   #j,d[!Areg]"},
    {"0101cccc11001rrr", "DBcc.W  Dr,#1"},
    {"0101cccc11dddDDD", "Scc.B   d[!Areg]"},
    {"0110000100000000", "BSR.W   #1"},
    {"01100001IIIIIIII", "BSR.B   #i"},
    {"0110CCCC00000000", "Bcc.W   #1"},
    {"0110CCCCIIIIIIII", "Bcc.B   #i"},
    {"0111rrr0iiiiiiii", "MOVE.L  #i,Dr"},
    {"1000rrr0zzsssSSS", "OR.z    s[!Areg],Dr"},
    {"1000rrr011sssSSS", "DIVU.W  s[!Areg],Dr"},
    {"1000rrr100dddDDD", "SBCD.B  d[Dreg],Dr"},
    {"1000rrr100dddDDD", "SBCD.B  d[Areg-Apdi],Arp"},
    {"1000rrr100dddDDD", "OR.B    Dr,d[!Areg,Dreg]"},
    {"1000rrr101dddDDD", "OR.W    Dr,d[!Areg,Dreg]"},
    {"1000rrr110dddDDD", "OR.L    Dr,d[!Areg,Dreg]"},
    {"1000rrr111sssSSS", "DIVS.W  s[!Areg],Dr"},
    {"1001rrr0zzsssSSS", "SUB.z   s,Dr"},
    {"1001rrr011sssSSS", "SUBA.W  s,Ar"},
    {"1001rrr1zzdddDDD", "SUBX.z  d[Dreg],Dr"},
    {"1001rrr1zzdddDDD", "SUBX.z  d[Areg-Apdi],Arp"},
    {"1001rrr1zzdddDDD", "SUB.z   Dr,d[!Areg,Dreg]"},
    {"1001rrr111sssSSS", "SUBA.L  s,Ar"},
    {"1011rrr0zzsssSSS", "CMP.z   s,Dr"},
    {"1011rrr011sssSSS", "CMPA.W  s,Ar"},
    {"1011rrr111sssSSS", "CMPA.L  s,Ar"},
    {"1011rrr1zzdddDDD", "CMPM.z  d[Areg-Aipi],ArP"},
    {"1011rrr1zzdddDDD", "EOR.z   Dr,d[!Areg]"},
    {"1100rrr0zzsssSSS", "AND.z   s[!Areg],Dr"},
    {"1100rrr011sssSSS", "MULU.W  s[!Areg],Dr"},
    {"1100rrr100dddDDD", "ABCD.B  d[Dreg],Dr"},
    {"1100rrr100dddDDD", "ABCD.B  d[Areg-Apdi],Arp"},
    {"1100rrr100dddDDD", "AND.B   Dr,d[!Areg,Dreg]"},
    {"1100rrr101dddDDD", "EXG.L   Dr,d[Dreg]"},
    {"1100rrr101dddDDD", "EXG.L   Ar,d[Areg]"},
    {"1100rrr101dddDDD", "AND.W   Dr,d[!Areg,Dreg]"},
    {"1100rrr110dddDDD", "EXG.L   Dr,d[Areg]"},
    {"1100rrr110dddDDD", "AND.L   Dr,d[!Areg,Dreg]"},
    {"1100rrr111sssSSS", "MULS.W  s[!Areg],Dr"},
    {"1101rrr0zzsssSSS", "ADD.z   s,Dr"},
    {"1101rrr011sssSSS", "ADDA.W  s,Ar"},
    {"1101rrr1zzdddDDD", "ADDX.z  d[Dreg],Dr"},
    {"1101rrr1zzdddDDD", "ADDX.z  d[Areg-Apdi],Arp"},
    {"1101rrr1zzdddDDD", "ADD.z   Dr,d[!Areg,Dreg]"},
    {"1101rrr111sssSSS", "ADDA.L  s,Ar"},
    {"1110jjjfzz000RRR", "ASf.z   #j,DR"},
    {"1110jjjfzz001RRR", "LSf.z   #j,DR"},
    {"1110jjjfzz010RRR", "ROXf.z  #j,DR"},
    {"1110jjjfzz011RRR", "ROf.z   #j,DR"},
    {"1110rrrfzz100RRR", "ASf.z   Dr,DR"},
    {"1110rrrfzz101RRR", "LSf.z   Dr,DR"},
    {"1110rrrfzz110RRR", "ROXf.z  Dr,DR"},
    {"1110rrrfzz111RRR", "ROf.z   Dr,DR"},
    {"1110000f11dddDDD", "ASfW.W  d[!Dreg,Areg,PC8r,PC16]"},
    {"1110001f11dddDDD", "LSfW.W  d[!Dreg,Areg,PC8r,PC16]"},
    {"1110010f11dddDDD", "ROXfW.W d[!Dreg,Areg,PC8r,PC16]"},
    {"1110011f11dddDDD", "ROfW.W  d[!Dreg,Areg,PC8r,PC16]"},
};

namespace {

// Prints the row counted from 1. Because it does not return, callers may end in it without a
// return value.
[[noreturn]] void TableFault(int row, const char* what) {
  std::fprintf(stderr, "instruction description %d (\"%s\"): %s\n", row + 1,
               InstructionDescriptions[row].text, what);
  std::abort();
}

// Values of the field letters for one variant, and the lowest bit of each letter.
struct Fields {
  // All three arrays are indexed by the character code of the letter, so upper and lower case are
  // separate fields: 'd' holds a mode while 'D' holds its register.
  int value[128];
  int low_bit[128];
  bool present[128];
};

// Modes 0 to 6 stand for themselves; mode 7 uses the register field to choose among absw, absl,
// PC16, PC8r and Immd. For example, m = 7 and r = 2 gives 9, which is PC16, while r = 5 to 7 gives
// IllegalMode.
int ModeFromFields(int m, int r) {
  if (m < 7) return m;
  return r <= 4 ? 7 + r : IllegalMode;
}

// Compares four characters only, so name may point into the middle of a bracket list. The search
// stops after Immd, the last mode an effective-address field can encode.
int FindMode(int row, const char* name) {
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(AddressingModeName[m], name, 4) == 0) return m;
  TableFault(row, "unknown addressing mode name");
}

// The defaults describe an absent operand and are stored as they are when a row has none. reg is
// the number or quick value for this one opcode; field says where in the opcode it came from.
struct Operand {
  uint8_t mode = NoMode;
  uint8_t reg = 0;
  uint8_t field = FieldNone;
};

// Takes a register field to start at bit 0 or at bit 9. In the MOVE rows, S has its lowest bit at
// 0 and gives FieldLow3, while D has it at 9 and gives FieldHigh3.
uint8_t RegisterFieldOf(const Fields& f, char letter) {
  return f.low_bit[uint8_t(letter)] == 0 ? FieldLow3 : FieldHigh3;
}

// Reads one operand at *p; false when the variant is dropped.
bool ReadOperand(int row, const char*& p, const Fields& f, int size, bool& dropped, Operand& out) {
  // A combination that does not exist only sets dropped. Parsing still runs to the end of the
  // operand, so p is left where the caller expects the comma or the end of the text.
  char c = *p++;
  if (c == 'D' || c == 'A') {
    char letter = *p++;
    if (letter != 'r' && letter != 'R') TableFault(row, "bad register letter");
    if (!f.present[uint8_t(letter)]) TableFault(row, "register field missing from the pattern");
    out.reg = uint8_t(f.value[uint8_t(letter)]);
    out.field = RegisterFieldOf(f, letter);
    out.mode = c == 'D' ? Dreg : Areg;
    // The case of the suffix matters: "Arp" is predecrement, as in ABCD, and "ArP" is
    // postincrement, as in CMPM.
    if (c == 'A' && *p == 'p') { out.mode = Apdi; ++p; }
    else if (c == 'A' && *p == 'P') { out.mode = Aipi; ++p; }
    return true;
  }
  if (c == '#') {
    char k = *p++;
    switch (k) {
      // 'z' follows the size of the instruction, whereas the digits fix the size of the immediate
      // whatever that size is: BTST takes its bit number from a word even when it works on a byte.
      case 'z': out.mode = Immd; return true;
      case '0': out.mode = ImmByte; return true;
      case '1': out.mode = ImmWord; return true;
      case '2': out.mode = ImmLong; return true;
      case 'i':
        out.mode = ImmQuick;
        // Keeps the raw eight bits; the sign is applied when FieldByte8 is decoded from the
        // opcode. A displacement of -2 is stored here as 254.
        out.reg = uint8_t(f.present['I'] ? f.value['I'] : f.value['i']);
        out.field = FieldByte8;
        return true;
      case 'j':
        out.mode = ImmQuick;
        // A field of 0 means 8, in agreement with FieldQuick3, where ((0 - 1) & 7) + 1 is also 8.
        out.reg = uint8_t(f.value['j'] == 0 ? 8 : f.value['j']);
        out.field = FieldQuick3;
        return true;
      case 'J':
        out.mode = ImmQuick;
        out.reg = uint8_t(f.value['J']);
        out.field = FieldTrap4;
        return true;
      default: TableFault(row, "bad immediate letter");
    }
  }
  if (c == 'd' || c == 's') {
    char reg_letter = c == 'd' ? 'D' : 'S';
    if (!f.present[uint8_t(c)] || !f.present[uint8_t(reg_letter)])
      TableFault(row, "effective-address field missing from the pattern");
    int mode = ModeFromFields(f.value[uint8_t(c)], f.value[uint8_t(reg_letter)]);
    out.reg = uint8_t(f.value[uint8_t(reg_letter)]);
    out.field = RegisterFieldOf(f, reg_letter);
    // The letter itself carries a rule: 'd' excludes PC-relative and immediate modes, 's' admits
    // them. That is why JSR and BTST, which may use PC-relative operands, are written with 's'.
    if (c == 'd' && (mode == PC16 || mode == PC8r || mode == Immd)) dropped = true;
    if (mode == IllegalMode) dropped = true;
    if (*p == '[') {
      ++p;
      bool negate = false;
      if (*p == '!') { negate = true; ++p; }
      // The form "[Areg-Apdi]" accepts only the first mode and replaces it by the second, keeping
      // the register. It is recognised by the dash after a four-letter name; nine characters must
      // remain for both names to be readable.
      if (std::strlen(p) >= 9 && p[4] == '-') {
        int from = FindMode(row, p);
        int to = FindMode(row, p + 5);
        if (p[9] != ']') TableFault(row, "bad mode substitution");
        p += 10;
        if (mode != from) dropped = true;
        mode = to;
      } else {
        // The list is read to its closing bracket even after a match, since p has to end up behind
        // it.
        bool listed = false;
        for (;;) {
          if (std::strlen(p) < 5) TableFault(row, "unterminated mode list");
          if (FindMode(row, p) == mode) listed = true;
          p += 4;
          if (*p == ']') { ++p; break; }
          if (*p != ',') TableFault(row, "bad mode list");
          ++p;
        }
        // A plain list drops modes that are not in it; a list with '!' drops those that are.
        if (listed == negate) dropped = true;
      }
    }
    // Address registers have no byte access. The test must follow the substitution above: in
    // SBCD.B the encoded Areg has become Apdi by now and must survive.
    if (size == SizeByte && mode == Areg) dropped = true;
    out.mode = uint8_t(mode);
    return true;
  }
  TableFault(row, "unknown operand letter");
}

// Requires entries not yet claimed to have row = -1. A pattern without letters yields exactly one
// opcode, since the loop over combinations then runs once.
void ExpandRow(int row, ExpandedOpcode* table) {
  const InstructionDescription& d = InstructionDescriptions[row];
  if (std::strlen(d.pattern) != 16) TableFault(row, "pattern is not 16 characters");
  int variable_bits[16];
  int nvar = 0;
  uint16_t fixed = 0;
  for (int i = 0; i < 16; ++i) {
    char ch = d.pattern[i];
    int bit = 15 - i;
    if (ch == '1') fixed |= uint16_t(1u << bit);
    else if (ch != '0') {
      if (!std::strchr("zdDsSrRcCfiIjJ", ch)) TableFault(row, "unknown field letter");
      variable_bits[nvar++] = bit;
    }
  }
  // Every process expands the table at start-up, so the work per opcode is kept small: the
  // fields are cleared once per row (each opcode then rebuilds only its row's letters), and
  // the mnemonic, which varies within a row only with its 'f' field, is looked up once per
  // spelling.
  Fields f;
  std::memset(&f, 0, sizeof f);
  char looked_up[16] = "";
  int looked_up_mn = -1;
  // Bit k of combo is placed at variable_bits[k], so each setting of the variable bits occurs
  // once. Eight variable bits, as in "00000000zzdddDDD", give 256 opcodes before any are dropped.
  for (uint32_t combo = 0; combo < (1u << nvar); ++combo) {
    uint16_t opcode = fixed;
    for (int k = 0; k < nvar; ++k)
      if (combo & (1u << k)) opcode |= uint16_t(1u << variable_bits[k]);
    // The values are built by shifting, so what the previous opcode left must be cleared first.
    for (int i = 0; i < 16; ++i) f.value[uint8_t(d.pattern[i])] = 0;
    for (int i = 0; i < 16; ++i) {
      uint8_t ch = uint8_t(d.pattern[i]);
      if (ch == '0' || ch == '1') continue;
      int bit = 15 - i;
      f.value[ch] = (f.value[ch] << 1) | ((opcode >> bit) & 1);
      f.present[ch] = true;
      // The pattern is scanned from bit 15 down, so the last assignment for a letter leaves its
      // lowest bit.
      f.low_bit[ch] = bit;
    }
    // Field rules.
    if (f.present['z'] && f.value['z'] == 3) continue;
    // Condition 1 in this position encodes BSR, which has rows of its own; expanding it here too
    // would claim those opcodes twice.
    if (f.present['C'] && f.value['C'] == 1) continue;
    // A zero displacement byte selects the form with an extension word, described by the separate
    // .W rows.
    if (f.present['I'] && f.value['I'] == 0) continue;
    int condition = f.present['C'] ? f.value['C'] : (f.present['c'] ? f.value['c'] : 0);

    // Mnemonic and size.
    const char* p = d.text;
    char mnemonic[16];
    int n = 0;
    while (std::isalnum(uint8_t(*p))) {
      if (n >= 15) TableFault(row, "mnemonic too long");
      char ch = *p++;
      // Only the lower-case 'f' is replaced: "ASfW" becomes "ASLW" when the bit is 1 and "ASRW"
      // when it is 0.
      if (ch == 'f') ch = f.value['f'] ? 'L' : 'R';
      mnemonic[n++] = ch;
    }
    mnemonic[n] = 0;
    int size = SizeNone;
    if (*p == '.') {
      ++p;
      switch (*p++) {
        case 'B': size = SizeByte; break;
        case 'W': size = SizeWord; break;
        case 'L': size = SizeLong; break;
        case 'z':
          if (!f.present['z']) TableFault(row, "size field missing from the pattern");
          // Relies on the byte, word and long constants being 1, 2 and 3, in the order of the
          // field values 0, 1 and 2.
          size = f.value['z'] + 1;
          break;
        default: TableFault(row, "unknown size letter");
      }
    }
    while (*p == ' ') ++p;
    bool dropped = false;
    Operand src, dst;
    bool has_src = false, has_dst = false;
    // A lone operand is always stored as the source, even if it is written with 'd' and modified
    // by the instruction, as in "CLR.z d".
    if (*p) {
      has_src = true;
      ReadOperand(row, p, f, size, dropped, src);
      if (*p == ',') {
        ++p;
        has_dst = true;
        ReadOperand(row, p, f, size, dropped, dst);
      }
      if (*p) TableFault(row, "text after the operands");
    }
    // Tested only after the whole text has been parsed, so errors in the text are reported for
    // dropped combinations as well.
    if (dropped) continue;
    if (looked_up_mn < 0 || std::strcmp(looked_up, mnemonic) != 0) {
      looked_up_mn = -1;
      for (int m = 0; m < MnemonicCount; ++m)
        if (strcasecmp(MnemonicTable[m], mnemonic) == 0) { looked_up_mn = m; break; }
      if (looked_up_mn < 0) TableFault(row, "mnemonic missing from the mnemonic table");
      std::memcpy(looked_up, mnemonic, sizeof looked_up);
    }
    const int mn = looked_up_mn;
    // The bit instructions have no size in their text: it is long for a data register and byte for
    // memory, so it can be set only once dst is known.
    if (mn == MnBtst || mn == MnBchg || mn == MnBclr || mn == MnBset)
      size = dst.mode == Dreg ? SizeLong : SizeByte;
    ExpandedOpcode& e = table[opcode];
    // Rows may share a pattern only if their operand rules exclude each other; row order gives no
    // priority. Opcode 0x003C, for instance, belongs to ORSR.B because OR.z drops it: mode 7 with
    // register 4 is Immd, which 'd' excludes.
    if (e.row >= 0) TableFault(row, "opcode produced by two descriptions");
    e.row = int16_t(row);
    e.decoded = DecodedInstruction{uint8_t(mn), uint8_t(size), uint8_t(condition), has_src, has_dst,
                                   src.mode, src.reg, dst.mode, dst.reg};
    e.source_field = src.field;
    e.destination_field = dst.field;
  }
}

}  // namespace

// The table must have room for 65536 entries. Opcodes that no row claims keep row = -1 and
// mnemonic 0, "illegal".
void ExpandInstructionDescriptions(ExpandedOpcode* table) {
  for (int op = 0; op < 65536; ++op) {
    table[op].decoded = DecodedInstruction{0, SizeNone, 0, false, false, NoMode, 0, NoMode, 0};
    table[op].row = -1;
    table[op].source_field = FieldNone;
    table[op].destination_field = FieldNone;
  }
  // Starts only after every entry is free, because the check for doubly claimed opcodes reads row.
  for (int row = 0; row < InstructionDescriptionCount; ++row) ExpandRow(row, table);
}
