// The memory dump family "d", the memory writer family "e", the chunk header "dh" and the
// stack crawl "k".
#include <algorithm>
#include <cstdio>
#include <string>

#include "debugger/commands.h"
#include "debugger/evaluator.h"
#include "debugger/symbols.h"
#include "hardware/host_access.h"

namespace {

// Sixteen bytes take 16 * 3 = 48 characters, which leaves a gap of four spaces on a full line.
constexpr size_t CharacterColumn = 52;  // where the characters of a byte dump start

// One dump layout. A full line covers item_size * per_line bytes, for example 24 for 'w' and 28
// for 'd'.
struct DumpMode {
  char letter;
  uint32_t item_size;
  uint32_t per_line;
};

bool FindDumpMode(char letter, DumpMode* mode) {
  static const DumpMode modes[] = {{'a', 1, 64}, {'b', 1, 16}, {'w', 2, 12}, {'d', 4, 7}};
  for (const DumpMode& m : modes)
    if (m.letter == letter) {
      *mode = m;
      return true;
    }
  return false;
}

// Keeps control characters and bytes above $7F from disturbing the console; they show as a dot.
char Printable(uint32_t byte) { return byte >= 0x20 && byte <= 0x7F ? char(byte) : '.'; }

}  // namespace

void CommandDump(Debugger& dbg, const char* const* words, int count) {
  const char* address_word = nullptr;
  const char* count_word = nullptr;
  if (count >= 2) {
    // A first argument that starts with 'l' is taken as the count, so a dump can go on from
    // _NextDump with a new length. An address expression starting with 'l' is therefore not seen
    // as an address.
    if (words[1][0] == 'l') count_word = words[1];
    else address_word = words[1];
  }
  if (count >= 3) {
    if (words[2][0] != 'l') {
      DebuggerPrint(dbg, "Error: Invalid length\n");
      return;
    }
    count_word = words[2];
  }
  char letter = words[0][1];
  if (!letter) {
    // A bare "d" repeats the mode stored at the end of the last dump, or dumps bytes when none is
    // stored.
    const char* saved = GetVariable(dbg, "_DumpMode");
    letter = saved && saved[0] ? saved[0] : 'b';
  }
  DumpMode mode;
  if (!FindDumpMode(letter, &mode)) {
    // Only _DumpMode can name another letter; the user may have set it to anything.
    DebuggerPrint(dbg, "Error: _DumpMode \"%c\" is not a dump mode (a, b, w or d)\n", letter);
    return;
  }
  uint32_t address = 0;
  int error = 0;
  if (address_word) {
    Evaluate(dbg, address_word, &address, &error);
    if (error) {
      DebuggerPrint(dbg, "Error: Bad address \"%s\"\n", address_word);
      return;
    }
  } else {
    address = EvaluateVariable(dbg, "_NextDump", &error);
    if (error) {
      // A missing variable gives only the second message; another error shows its number first.
      if (error != EvalUnknownVariable) DebuggerPrint(dbg, "Error: Evaluation error %d\n", error);
      DebuggerPrint(dbg, "Error: Someone deleted the _NextDump variable!\n");
      return;
    }
  }
  int64_t items = 0;
  if (count_word) {
    uint32_t value = 0;
    Evaluate(dbg, count_word + 1, &value, &error);
    if (error || value == 0) {
      DebuggerPrint(dbg, "Error: Bad count \"%s\"\n", count_word + 1);
      return;
    }
    // Read as signed, so a count of $80000000 or more is negative: it passes the upper limit and
    // the loop prints nothing.
    items = int32_t(value);
  } else {
    // Without a count the length comes in lines: 8 lines in mode 'd' are 8 * 7 = 56 items. The
    // product is formed in 64 bits so that it cannot overflow before the limit is checked. On an
    // error items stays 0 and nothing is dumped.
    uint32_t lines = EvaluateVariable(dbg, "_NumLines", &error);
    if (error) DebuggerPrint(dbg, "Error: %s is screwed up\n", "_NumLines");
    else items = int64_t(int32_t(lines)) * mode.per_line;
  }
  // Bounded so that a mistyped count cannot keep the console busy for hours.
  constexpr int64_t MaxItems = 0x100000;
  if (items > MaxItems) {
    DebuggerPrint(dbg, "Error: Bad count \"%s\" (at most %lld items)\n",
                  count_word ? count_word + 1 : "_NumLines", static_cast<long long>(MaxItems));
    return;
  }
  while (items > 0) {
    // The last line may be short: 20 items in byte mode give one line of 16 and one of 4.
    uint32_t n = uint32_t(std::min<int64_t>(items, mode.per_line));
    std::string text;
    char item[16];
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = address + i * mode.item_size;
      switch (mode.letter) {
        case 'a': text += Printable(DeviceGetByte(at) & 0xFF); break;
        case 'b': std::snprintf(item, sizeof item, "%02x ", DeviceGetByte(at) & 0xFF); text += item; break;
        case 'w': std::snprintf(item, sizeof item, "%04x ", DeviceGetWord(at) & 0xFFFF); text += item; break;
        default: std::snprintf(item, sizeof item, "%08x ", DeviceGetLong(at)); text += item; break;
      }
    }
    if (mode.letter == 'b') {
      // Pads a short line so that its characters stand below those of the full lines.
      if (text.size() < CharacterColumn) text.append(CharacterColumn - text.size(), ' ');
      for (uint32_t i = 0; i < n; ++i) text += Printable(DeviceGetByte(address + i) & 0xFF);
    }
    DebuggerPrint(dbg, "%08lx: %s\n", static_cast<unsigned long>(address), text.c_str());
    address += n * mode.item_size;
    items -= n;
  }
  // The address is now the first one not shown, where a dump without an address goes on. The early
  // returns above skip this, so a rejected command leaves both variables as they were.
  SetNumberVariable(dbg, "_NextDump", address);
  char letter_text[2] = {mode.letter, '\0'};
  SetVariable(dbg, "_DumpMode", letter_text);
}

void CommandEnter(Debugger& dbg, const char* const* words, int count) {
  if (count < 3) {
    DebuggerPrint(dbg, "Error: not enough arguments\n");
    return;
  }
  char letter = words[0][1];
  if (!letter) {
    // _EnterMode is only read here; unlike a dump, a write does not store the letter it used.
    const char* saved = GetVariable(dbg, "_EnterMode");
    letter = saved && saved[0] ? saved[0] : 'b';
  }
  uint32_t address = 0;
  int error = 0;
  Evaluate(dbg, words[1], &address, &error);
  if (error) {
    DebuggerPrint(dbg, "Error: Bad address \"%s\"\n", words[1]);
    return;
  }
  // Each value is evaluated just before it is written, so an error in a later one leaves the
  // earlier ones in memory.
  for (int i = 2; i < count; ++i) {
    if (letter == 'a') {
      // Takes the word as plain text, not as an expression. No terminating zero is written and
      // nothing separates two words: "ab" and "cd" fill four bytes in a row.
      for (const char* p = words[i]; *p; ++p) DevicePutByte(address++, uint8_t(*p));
      continue;
    }
    uint32_t value = 0;
    Evaluate(dbg, words[i], &value, &error);
    if (error) {
      DebuggerPrint(dbg, "Error: Invalid expression \"%s\"\n", words[i]);
      return;
    }
    switch (letter) {
      // Values too large for the item lose their upper bits: $1234 written as a byte stores $34.
      case 'b': DevicePutByte(address, value & 0xFF), address += 1; break;
      case 'w': DevicePutWord(address, value & 0xFFFF), address += 2; break;
      case 'd': DevicePutLong(address, value), address += 4; break;
      default: break;  // another letter (through _EnterMode) writes nothing
    }
  }
}

void CommandHeapChunk(Debugger& dbg, const char* const* words, int count) {
  bool dump = count >= 2 && std::string(words[1]) == "-d";
  int handle_index = dump ? 2 : 1;
  if (count <= handle_index) {
    DebuggerPrint(dbg, "Error: incorrect number of arguments\n");
    return;
  }
  uint32_t handle = 0;
  if (!EvaluateAddress(dbg, words[handle_index], &handle)) return;
  // The handle is the address of a long that holds the data pointer; its top bit is masked off
  // before use as an address.
  uint32_t data = DeviceGetLong(handle) & 0x7FFFFFFF;
  // The six header bytes lie just before the data: size at -6, owner at -4, flags at -3 and handle
  // offset at -2.
  uint32_t size = DeviceGetWord(data - 6) & 0xFFFF;
  uint32_t owner = DeviceGetByte(data - 4) & 0xFF;
  uint32_t flags = DeviceGetByte(data - 3) & 0xFF;
  uint32_t offset = DeviceGetWord(data - 2) & 0xFFFF;
  // The size includes the header and the unused bytes counted in the low four flag bits: size $20
  // with flags $42 gives 32 - 6 - 2 = 24. Signed, because a damaged header can make it negative.
  int adjusted = int(size) - 6 - int(flags & 0x0F);
  DebuggerPrint(dbg, "handle:    $%lx\n", static_cast<unsigned long>(handle));
  DebuggerPrint(dbg, "pointer:   $%lx\n", static_cast<unsigned long>(data));
  DebuggerPrint(dbg, "size:      $%x (%d)\n", size, int(size));
  DebuggerPrint(dbg, "adj. size: $%x (%d)\n", unsigned(adjusted), adjusted);
  DebuggerPrint(dbg, "lockOwner: $%x\n", owner);
  DebuggerPrint(dbg, "flags:     $%x\n", flags);
  DebuggerPrint(dbg, "hOffset:   $%x\n", offset);
  if (dump) {
    DebuggerPrint(dbg, "\n");
    char line[64];
    // The dump is an ordinary "db" command, so it also moves _NextDump and sets _DumpMode. A
    // negative size becomes a count with the top bit set, for which CommandDump prints no lines.
    std::snprintf(line, sizeof line, "db $%lx l$%lx", static_cast<unsigned long>(data),
                  static_cast<unsigned long>(uint32_t(adjusted)));
    ExecuteCommandLine(dbg, line);
  }
}

void CommandStackCrawl(Debugger& dbg, const char* const*, int) {
  DebuggerPrint(dbg, "FramePtr Parameters                              Return Address\n");
  RegisterSnapshot s{};
  dbg.get_registers(&s);
  // Follows the chain of saved A6 values. In each frame the caller's A6 is at offset 0, the return
  // address at 4 and the parameters start at 8.
  uint32_t frame = s.a[6];
  if (frame == 0 || !DeviceCheckRange(frame, 8)) return;
  constexpr int MaxFrames = 1000;  // rising frames through all of RAM would never end
  for (int shown = 0;; ++shown) {
    if (shown == MaxFrames) {
      DebuggerPrint(dbg, "Error: stack crawl stopped after %d frames\n", MaxFrames);
      return;
    }
    std::string line;
    char text[200];
    std::snprintf(text, sizeof text, "%08x", frame);
    line += text;
    // The number of parameters is not known, so eight words are shown for each frame, whether or
    // not the function takes that many.
    for (uint32_t i = 0; i < 8; ++i) {
      std::snprintf(text, sizeof text, " %04x", DeviceGetWord(frame + 8 + 2 * i) & 0xFFFF);
      line += text;
    }
    uint32_t ret = DeviceGetLong(frame + 4);
    SymbolAround around;
    if (FindSymbolAround(dbg, ret, &around))
      std::snprintf(text, sizeof text, " %s + $%lx\n", around.name.c_str(),
                    static_cast<unsigned long>(around.offset));
    else
      std::snprintf(text, sizeof text, " $%lx\n", static_cast<unsigned long>(ret));
    line += text;
    DebuggerPrint(dbg, "%s", line.c_str());
    uint32_t next = DeviceGetLong(frame);
    // The stack grows downwards, so a caller's frame must lie above the current one. Requiring
    // this ends the crawl at a damaged link and rules out a loop in the chain.
    if (!DeviceCheckRange(next, 8) || frame >= next) return;
    frame = next;
  }
}
