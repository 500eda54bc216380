/*
 * Turns device memory into 68000 listing lines and serves the command that prints them.
 * Disassemble has Decode read one instruction at a time; Decode takes the opcode from the decode
 * table and lets FormatOperand consume the extension words, and the position reached is both the
 * instruction's end and the start of the next. A register snapshot supplies the effective
 * addresses and condition results in the notes, but does not influence the length, so
 * InstructionLength can run the same decoder with a blank one. The entry points build the decode
 * table themselves before the first lookup.
 */
#include "debugger/disassembler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "debugger/commands.h"
#include "debugger/decode_table.h"
#include "debugger/evaluator.h"
#include "debugger/symbols.h"
#include "hardware/host_access.h"

namespace {

constexpr uint16_t SysTrapOpcode = 0x4E4F;  // TRAP #15, followed by the trap word
// The address part takes 10 characters and each word 5, so four words end exactly here (10 + 4 *
// 5). With a fifth word PadTo adds nothing and the mnemonic follows the last word's space.
constexpr size_t MnemonicColumn = 30;
constexpr size_t OperandColumn = 39;
constexpr size_t NoteColumn = 58;
// An exclusive limit: 65535 instructions are accepted, 65536 are refused.
constexpr uint32_t MaxListCount = 0x10000;

const char* const ConditionNames[16] = {"ra", "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                        "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer results are cut at 127 characters, so this is meant for short pieces; the finished line
  // is joined as a std::string instead.
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void PadTo(std::string& line, size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
}

// One decoded instruction: its texts and where its words end.
struct Listing {
  std::string mnemonic, operands, note;
  uint32_t end = 0;
};

uint32_t ReadWord(uint32_t& position) {
  uint32_t w = DeviceGetWord(position) & 0xFFFF;
  position += 2;
  return w;
}

// "-$8" or "$8": a sign for negative values, then the magnitude.
std::string Displacement(int32_t value, const char* digits) {
  // Negating as unsigned keeps the most negative value defined, where negating the int32_t would
  // overflow.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  std::string text = value < 0 ? "-$" : "$";
  text += Format(digits, magnitude);
  return text;
}

// The brief extension word: index register kind, number and size, 8-bit displacement.
struct BriefExtension {
  char kind;  // 'a' or 'd'
  int number;
  char size;  // 'l' or 'w'
  int32_t displacement;
  uint32_t index;  // the index register's value as used in the address
};

// For example 0xB8FE gives a3.l with displacement -2: bit 15 selects an address register, bits
// 14-12 its number, bit 11 the long size, and the low byte is signed.
BriefExtension DecodeBrief(uint32_t word, const RegisterSnapshot& s) {
  BriefExtension b;
  b.kind = word & 0x8000 ? 'a' : 'd';
  b.number = int((word >> 12) & 7);
  b.size = word & 0x0800 ? 'l' : 'w';
  b.displacement = int8_t(word & 0xFF);
  uint32_t reg = b.kind == 'a' ? s.a[b.number] : s.d[b.number];
  // A word-sized index is sign-extended as the CPU does: a register holding 0x0001FFFF counts as
  // -1.
  b.index = b.size == 'l' ? reg : uint32_t(int32_t(int16_t(reg & 0xFFFF)));
  return b;
}

std::string NoteFor(const Debugger* dbg, uint32_t address) {
  return dbg ? SymbolNameAt(*dbg, address) : std::string();
}

// The text and note of one operand; reads its extension words at `position`.
void FormatOperand(const Debugger* dbg, const RegisterSnapshot& s, uint32_t& position,
                   int mode, int reg, int size, std::string* text, std::string* note) {
  // The caller reuses one note string for both operands, so the source's note must not survive
  // into a destination that has none.
  note->clear();
  // Quick values occupy eight bits; MOVEQ #-1 is therefore listed as #$ff.
  reg &= 0xFF;
  switch (mode) {
    case Dreg: *text = Format("d%d", reg); break;
    case Areg: *text = Format("a%d", reg); break;
    case Aind: *text = Format("(a%d)", reg); break;
    case Aipi: *text = Format("(a%d)+", reg); break;
    case Apdi: *text = Format("-(a%d)", reg); break;
    case Ad16: {
      int32_t d = int16_t(ReadWord(position));
      *text = Displacement(d, "%lx");
      *text += Format("(a%d)", reg);
      *note = NoteFor(dbg, s.a[reg & 7] + uint32_t(d));
      break;
    }
    case Ad8r: {
      BriefExtension b = DecodeBrief(ReadWord(position), s);
      *text = Displacement(b.displacement, "%x");
      *text += Format("(a%d, %c%d.%c)", reg, b.kind, b.number, b.size);
      *note = NoteFor(dbg, s.a[reg & 7] + b.index + uint32_t(b.displacement));
      break;
    }
    // Short absolute addresses are sign-extended, so the word 0x8000 is shown as $ffff8000.
    case absw: *text = Format("$%lx", (unsigned long)uint32_t(int32_t(int16_t(ReadWord(position))))); break;
    case absl: {
      // The high word comes first in memory. Reading it in its own statement fixes the order,
      // which two calls within one expression would not.
      uint32_t high = ReadWord(position);
      *text = Format("$%lx", (unsigned long)((high << 16) | ReadWord(position)));
      break;
    }
    case PC16: {
      // PC-relative addresses count from the extension word, so its address is saved before
      // ReadWord moves on. With the opcode at $1000 and displacement 6 the target is $1002 + 6 =
      // $1008.
      uint32_t at = position;
      int32_t d = int16_t(ReadWord(position));
      *text = Displacement(d, "%lx");
      *text += "(pc)";
      *note = NoteFor(dbg, at + uint32_t(d));
      break;
    }
    case PC8r: {
      uint32_t at = position;
      BriefExtension b = DecodeBrief(ReadWord(position), s);
      *text = Displacement(b.displacement, "%x");
      *text += Format("(pc, %c%d.%c)", b.kind, b.number, b.size);
      *note = NoteFor(dbg, at + b.index + uint32_t(b.displacement));
      break;
    }
    case Immd:
      // A byte immediate still occupies a whole word; its value is the low half.
      if (size == SizeByte) *text = Format("#$%02x", ReadWord(position) & 0xFF);
      else if (size == SizeLong) {
        uint32_t high = ReadWord(position);
        *text = Format("#$%08lx", (unsigned long)((high << 16) | ReadWord(position)));
      } else *text = Format("#$%04x", ReadWord(position));  // word (an unsized one never occurs)
      break;
    case ImmByte: *text = Format("#$%lx", (unsigned long)(ReadWord(position) & 0xFF)); break;
    case ImmWord: *text = Format("#$%lx", (unsigned long)ReadWord(position)); break;
    case ImmLong: {
      uint32_t high = ReadWord(position);
      *text = Format("#$%lx", (unsigned long)((high << 16) | ReadWord(position)));
      break;
    }
    case ImmQuick: *text = Format("#$%lx", (unsigned long)reg); break;
    default: text->assign(1, '?'); break;
  }
}

// Reads one instruction and returns its texts and end address. With a null dbg the symbol notes
// stay empty while the length is the same.
Listing Decode(const Debugger* dbg, const RegisterSnapshot& s, uint32_t address) {
  Listing l;
  uint32_t position = address;
  uint32_t opcode = ReadWord(position);
  // Caught before the table lookup, which would list a plain TRAP and leave the trap word to be
  // decoded as the next instruction.
  if (opcode == SysTrapOpcode) {
    l.mnemonic = "SysTrap";
    uint32_t trap = ReadWord(position);
    const char* name = TrapName(trap);
    l.operands = name ? name : Format("$%04x", trap);
    l.end = position;
    return l;
  }
  const DecodedInstruction& d = DecodeOpcode(uint16_t(opcode));
  const char* text = d.mnemonic < MnemonicCount ? MnemonicTable[d.mnemonic] : "illegal";
  // "cc" in a table name is the place for the condition: "bcc" with condition 7 becomes "beq",
  // with condition 0 "bra".
  const char* cc = std::strstr(text, "cc");
  if (cc) {
    l.mnemonic.assign(text, size_t(cc - text));
    l.mnemonic += ConditionNames[d.condition & 15];
    if (d.size == SizeByte) l.mnemonic += ".s";
  } else {
    l.mnemonic = text;
    if (d.size == SizeByte) l.mnemonic += ".b";
    else if (d.size == SizeWord) l.mnemonic += ".w";
    else if (d.size == SizeLong) l.mnemonic += ".l";
  }
  // An illegal word consumes no extension words, so decoding resumes at the following word.
  if (d.mnemonic != MnIllegal) {
    std::string operand, note;
    // The source must be formatted first because its extension words precede those of the
    // destination; both calls advance the same position.
    if (d.uses_source) {
      FormatOperand(dbg, s, position, d.source_mode, d.source_register, d.size, &operand, &note);
      l.operands = operand;
      l.note = note;
      if (d.uses_destination) l.operands += ", ";
    }
    if (d.uses_destination) {
      FormatOperand(dbg, s, position, d.destination_mode, d.destination_register, d.size,
                    &operand, &note);
      l.operands += operand;
      if (!note.empty()) {
        if (!l.note.empty()) l.note += ", ";
        l.note += note;
      }
    }
    // Tests the snapshot's flags, so the result is dependable just for the instruction about to
    // run; earlier instructions in a listing may still change them. It tells whether the condition
    // holds, not whether a branch is taken: DBcc falls through on TRUE.
    if (cc) {
      if (!l.note.empty()) l.note += ", ";
      l.note += ConditionHolds(d.condition, s) ? "TRUE" : "FALSE";
    }
  }
  l.end = position;
  return l;
}

// Lets several threads ask for the table while it is built once; the others wait until it is
// complete.
std::once_flag decode_table_built;

}  // namespace

void PrepareDisassembler() { std::call_once(decode_table_built, BuildDecodeTable); }

void Disassemble(Debugger& dbg, const RegisterSnapshot& snapshot, uint32_t address,
                 uint32_t* next, uint32_t count) {
  PrepareDisassembler();
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    std::string label = SymbolNameAt(dbg, address);
    // A text starting with '$' is taken as a bare address, which needs no label line above the
    // instruction.
    if (label[0] != '$') {
      text = label;
      text += '\n';
    }
    Listing l = Decode(&dbg, snapshot, address);
    std::string line = Format("%08lx: ", (unsigned long)address);
    // Compares with != because an instruction at the top of the address space may end at a
    // wrapped, smaller address. Both values differ by whole words, so the loop meets the end
    // exactly.
    for (uint32_t a = address; a != l.end; a += 2)
      line += Format("%04x ", DeviceGetWord(a) & 0xFFFF);
    PadTo(line, MnemonicColumn);
    line += l.mnemonic;
    if (!l.operands.empty()) {
      PadTo(line, OperandColumn);
      line += l.operands;
    }
    if (!l.note.empty()) {
      PadTo(line, NoteColumn);
      line += ';';
      line += l.note;
    }
    text += line;
    text += '\n';
    // Passed as an argument, not as the format, so that a '%' in a symbol name is printed
    // unchanged.
    DebuggerPrint(dbg, "%s", text.c_str());
    address = l.end;
  }
  if (next) *next = address;
}

uint32_t InstructionLength(uint32_t address) {
  PrepareDisassembler();
  // A zeroed snapshot suffices, since registers and flags affect only the notes.
  RegisterSnapshot none{};
  return Decode(nullptr, none, address).end - address;
}

bool ConditionHolds(int condition, const RegisterSnapshot& s) {
  const bool n = s.n, z = s.z, v = s.v, c = s.c;
  switch (condition & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    // N and V together give the signed order even after overflow: comparing 0x80000000 with 1
    // leaves N = 0 and V = 1, so "lt" holds. The unsigned conditions 2 to 5 use C and Z instead.
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}

// Takes an optional start and an optional count marked by a lower-case "l"; in base 16, "l10"
// lists 16 instructions. A first word beginning with that letter is read as the count, never as an
// address.
void CommandUnassemble(Debugger& dbg, const char* const* words, int count) {
  if (count > 3) {
    DebuggerPrint(dbg, "Error: too many arguments\n");
    return;
  }
  const char* address_word = nullptr;
  const char* count_word = nullptr;
  if (count >= 2) {
    if (words[1][0] == 'l') count_word = words[1];
    else address_word = words[1];
  }
  if (count == 3) {
    if (words[2][0] != 'l') {
      DebuggerPrint(dbg, "Error: Invalid length\n");
      return;
    }
    count_word = words[2];
  }
  // One snapshot serves both the fallback to the PC and the notes, so they agree with each other.
  RegisterSnapshot snapshot{};
  dbg.get_registers(&snapshot);
  uint32_t start = 0;
  int error = 0;
  if (address_word) {
    Evaluate(dbg, address_word, &start, &error);
    if (error) {
      DebuggerPrint(dbg, "Error: Evaluation error %d\n", error);
      return;
    }
  } else {
    // Without _NextDisasm (deleted, or changed to something that does not evaluate) the
    // listing starts at the PC.
    start = EvaluateVariable(dbg, "_NextDisasm", &error);
    if (error) start = snapshot.pc;
  }
  uint32_t lines = 0;
  if (count_word) {
    Evaluate(dbg, count_word + 1, &lines, &error);
    if (error) {
      DebuggerPrint(dbg, "Error: Evaluation error %d\n", error);
      return;
    }
  } else {
    lines = EvaluateVariable(dbg, "_NumLines", &error);
    if (error) {
      DebuggerPrint(dbg, "Error: %s is screwed up\n", "_NumLines");
      // The command carries on with an empty listing and still stores the start in _NextDisasm.
      lines = 0;
    }
  }
  if (lines >= MaxListCount) {
    // A negative count would list about four billion instructions.
    DebuggerPrint(dbg, "Error: Invalid length (at most %u instructions)\n", MaxListCount - 1);
    return;
  }
  uint32_t next = start;
  Disassemble(dbg, snapshot, start, &next, lines);
  // Lets a repeat without an address continue where this listing ended.
  SetNumberVariable(dbg, "_NextDisasm", next);
}
