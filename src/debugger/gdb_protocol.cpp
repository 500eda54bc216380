// The GDB remote serial protocol: packet framing, the packet table and the stop replies,
// with no socket and no thread of its own.
#include "debugger/gdb_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/emulator.h"
#include "debugger/breakpoints.h"
#include "hardware/host_access.h"

namespace {

// The position in this list is the register number of "p" and "P" and the order of values in "g"
// and "G", so it has to match the order of the reg elements in TargetDescription. fp and sp are
// a[6] and a[7] of the snapshot, numbers 14 and 15.
constexpr int RegisterCount = 18;  // d0-d7, a0-a5, fp, sp, ps, pc
constexpr int PsRegister = 16;
constexpr int PcRegister = 17;
// As hex text this is 0x2000 digits, which stays below the PacketSize of 0x4000 announced in
// qSupported. QueryXfer caps its pieces with the same number.
constexpr uint32_t MaxMemoryTransfer = 0x1000;  // bytes of one "m" answer
constexpr const char* ThreadId = "1";

// QueryXfer sends this text in pieces. A register added, dropped or moved here also needs
// RegisterCount, PsRegister, PcRegister, RegisterValue and SetRegisterValue changed.
constexpr const char TargetDescription[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>m68k</architecture>\n"
    "  <feature name=\"org.gnu.gdb.m68k.core\">\n"
    "    <reg name=\"d0\" bitsize=\"32\"/>\n"
    "    <reg name=\"d1\" bitsize=\"32\"/>\n"
    "    <reg name=\"d2\" bitsize=\"32\"/>\n"
    "    <reg name=\"d3\" bitsize=\"32\"/>\n"
    "    <reg name=\"d4\" bitsize=\"32\"/>\n"
    "    <reg name=\"d5\" bitsize=\"32\"/>\n"
    "    <reg name=\"d6\" bitsize=\"32\"/>\n"
    "    <reg name=\"d7\" bitsize=\"32\"/>\n"
    "    <reg name=\"a0\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a1\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a2\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a3\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a4\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a5\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"fp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"ps\" bitsize=\"32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "  </feature>\n"
    "</target>\n";

constexpr int SigInt = GdbSigInt, SigIll = GdbSigIll, SigTrap = GdbSigTrap;

// Takes both cases and gives -1 for anything else, so callers test the sign to find the end of a
// number or a bad digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char Hex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, uint8_t b) {
  out += Hex[b >> 4];
  out += Hex[b & 15];
}

// Goes from the top byte down, so the text is big-endian whatever the host's byte order:
// 0x12345678 becomes "12345678".
void AppendHexLong(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(out, uint8_t(v >> shift));
}

std::string HexText(const std::string& text) {
  std::string out;
  for (char c : text) AppendHexByte(out, uint8_t(c));
  return out;
}

// Reads a hex number of at most 32 bits at text[*at]; false when there is no digit or it
// does not fit.
bool ReadHex(const std::string& text, size_t* at, uint32_t* value) {
  uint32_t v = 0;
  size_t i = *at;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    // A value above 0x0FFFFFFF already fills the top digit, and the next shift would lose it.
    // "ffffffff" passes, while "100000000" stands at 0x10000000 after eight digits and is refused
    // at the ninth.
    if (v > 0x0FFFFFFF) return false;
    v = (v << 4) | uint32_t(HexDigit(text[i]));
  }
  // No digit was read. As on overflow, *at and *value are still what the caller passed in.
  if (i == *at) return false;
  *at = i;
  *value = v;
  return true;
}

// Steps past the character only on a match, so after a failure *at still points at the unexpected
// one.
bool Expect(const std::string& text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

// "addr,length" followed by `end` (or the end of the text when end is 0).
bool ReadAddressLength(const std::string& text, size_t* at, uint32_t* address, uint32_t* length,
                       char end) {
  if (!ReadHex(text, at, address) || !Expect(text, at, ',') || !ReadHex(text, at, length))
    return false;
  // With end 0 the length must be the last thing in the text; otherwise the end character is
  // consumed and *at is left on the first data byte.
  if (end ? !Expect(text, at, end) : *at != text.size()) return false;
  // The sum is made in 64 bits so that it cannot wrap. A range may end exactly at the top of the
  // address space: fffffff0,10 passes and fffffff0,11 does not.
  return uint64_t(*address) + *length <= 0x100000000ull;
}

// Two hex digits per byte, the whole rest of the text.
bool DecodeHexBytes(const std::string& text, size_t at, std::string* out) {
  // An odd number of digits is refused up front, which is also what lets the loop read text[i + 1]
  // without a check. The position must not be past the end of the text.
  if ((text.size() - at) % 2) return false;
  out->clear();
  for (size_t i = at; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    // The bytes decoded so far stay in *out, so the caller must not use it after false.
    if (hi < 0 || lo < 0) return false;
    *out += char(hi << 4 | lo);
  }
  return true;
}

// The binary form of "X": '}' escapes the next byte (xor 0x20).
bool DecodeBinary(const std::string& text, size_t at, std::string* out) {
  out->clear();
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] != '}') {
      *out += text[i];
      continue;
    }
    // An escape as the last byte has nothing to apply to. Otherwise '}' followed by 0x03 gives
    // 0x23, the character '#'.
    if (++i >= text.size()) return false;
    *out += char(text[i] ^ 0x20);
  }
  return true;
}

void AppendBinary(std::string& out, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    // '#' and '$' would break the framing and '}' is the escape itself. '*' has to be escaped in
    // replies because GDB reads it there as the start of a run-length count.
    if (c == '#' || c == '$' || c == '}' || c == '*') {
      out += '}';
      out += char(c ^ 0x20);
    } else {
      out += c;
    }
  }
}

// Any number from 17 up lands on the PC, so callers check the range against RegisterCount first.
// The status register is widened to 32 bits, as each register takes eight digits in a packet.
uint32_t RegisterValue(const RegisterSnapshot& s, int n) {
  if (n < 8) return s.d[n];
  if (n < 16) return s.a[n - 8];
  if (n == PsRegister) return s.sr;
  return s.pc;
}

// A new ps changes the status register as a move to SR would (the stack pointers swap
// when the supervisor bit changes).
void SetRegisterValue(RegisterSnapshot& s, int n, uint32_t v) {
  // This changes the snapshot alone; the CPU sees it when the caller loads the snapshot with
  // SetCpuRegisters. A new ps keeps its low 16 bits.
  if (n < 8) s.d[n] = v;
  else if (n < 16) s.a[n - 8] = v;
  else if (n == PsRegister) s.sr = uint16_t(v);
  else s.pc = v;
}

std::string AllRegisters() {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  std::string out;
  for (int n = 0; n < RegisterCount; ++n) AppendHexLong(out, RegisterValue(s, n));
  return out;
}

// Reads `count` 8-digit big-endian values at text[at].
bool ReadRegisterValues(const std::string& text, size_t at, uint32_t* values, int count) {
  // The length must match exactly, so missing and surplus digits both fail before a value is
  // stored. The position must lie within the text, or the unsigned subtraction would wrap.
  if (text.size() - at != size_t(count) * 8) return false;
  for (int n = 0; n < count; ++n) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
      int d = HexDigit(text[at + size_t(n) * 8 + size_t(i)]);
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    values[n] = v;
  }
  return true;
}

bool HasBreakpoint(const GdbSession& session, uint32_t address) {
  return GdbHasBreakpoint(session, address);
}

// A write of the PC. When it moves the PC from a system call under a breakpoint of the
// session onto its selector word, it is GDB stepping over what it takes for a breakpoint
// instruction of its own: the next run runs the call instead.
void SetPc(GdbSession& session, RegisterSnapshot& s, uint32_t pc) {
  // The old PC comes from the snapshot, so the caller must pass one just read from the CPU with
  // its pc field untouched. Other fields it has changed are loaded along with the new PC.
  const uint32_t from = s.pc;
  s.pc = pc;
  SetCpuRegisters(&s);
  uint16_t word = 0;
  // With a session breakpoint at 0x1000 on the word 0x4E4F, a move of the PC from 0x1000 to 0x1002
  // records 0x1000 for GdbPlanRun. Every other PC write resets the record to NoAddress, so an
  // older skip does not survive it.
  const bool skips_call = pc == from + 2 && HasBreakpoint(session, from) &&
                          ReadProgramWord(from, &word) && word == SystemCallWord;
  session.skipped_call = skips_call ? from : NoAddress;
}

// The console's commands that belong to the GDB session alone. True when `line` was one.
bool SessionMonitorCommand(GdbSession& session, const std::string& line, std::string* output) {
  const std::string name = "step-into-traps";
  if (line.compare(0, name.size(), name) != 0) return false;
  std::string rest = line.substr(name.size());
  // If nothing but blanks is left, the search gives npos and the erase empties the string.
  rest.erase(0, rest.find_first_not_of(" \t"));
  // On an empty string the search gives npos, and adding 1 wraps to 0, a valid place to erase
  // from. The min keeps the position within the string.
  rest.erase(std::min(rest.size(), rest.find_last_not_of(" \t\r\n") + 1));
  // Without an argument the setting stays as it is and the command just reports it.
  if (rest == "on" || rest == "off") session.step_into_traps = rest == "on";
  else if (!rest.empty()) {
    *output = "Error: step-into-traps takes on or off\n";
    return true;
  }
  *output = session.step_into_traps
                ? "Steps enter the trap dispatcher at system calls.\n"
                : "Steps run each system call as one instruction.\n";
  return true;
}

// Serves one piece of TargetDescription for "offset,length" in hex. GDB asks again with a higher
// offset until a reply starts with "l" (last) instead of "m" (more). Other objects and annexes get
// the empty, unsupported answer.
std::string QueryXfer(const std::string& payload) {
  const std::string prefix = "qXfer:features:read:target.xml:";
  if (payload.rfind(prefix, 0) != 0) return "";
  size_t at = prefix.size();
  uint32_t offset = 0, length = 0;
  if (!ReadHex(payload, &at, &offset) || !Expect(payload, &at, ',') ||
      !ReadHex(payload, &at, &length) || at != payload.size())
    return "E01";
  // Leaves out the terminating null, which is not part of the XML.
  const size_t total = sizeof TargetDescription - 1;
  if (offset >= total) return "l";
  // The offset is below total here, so the subtraction cannot wrap. The cut is made on unescaped
  // bytes; AppendBinary may make the reply longer.
  size_t n = std::min<size_t>(length, total - offset);
  n = std::min<size_t>(n, MaxMemoryTransfer);
  std::string reply = offset + n >= total ? "l" : "m";
  AppendBinary(reply, TargetDescription + offset, n);
  return reply;
}

std::string HandleQuery(GdbSession& session, const std::string& p) {
  // Matched as a prefix because GDB appends its own feature list. PacketSize is hex and equals
  // GdbPacketReader::MaxPayload. The reverse features follow session.reverse, which the "b" entry
  // of the table checks as well.
  if (p.rfind("qSupported", 0) == 0)
    return std::string("PacketSize=4000;qXfer:features:read+;swbreak+;QStartNoAckMode+;"
                       "vContSupported+") +
           (session.reverse ? ";ReverseStep+;ReverseContinue+" : "");
  if (p == "QStartNoAckMode") {
    // This just records the wish; neither GdbPacketReader nor GdbFramePacket looks at it, so
    // acknowledgements are up to the code that drives them.
    session.no_ack = true;
    return "OK";
  }
  if (p.rfind("qXfer:", 0) == 0) return QueryXfer(p);
  if (p == "qAttached") return "1";
  if (p == "qC") return std::string("QC") + ThreadId;
  // GDB asks for the thread list in two steps: this gives the one thread, and qsThreadInfo then
  // ends the list.
  if (p == "qfThreadInfo") return std::string("m") + ThreadId;
  if (p == "qsThreadInfo") return "l";
  if (p.rfind("qRcmd,", 0) == 0) {
    std::string line;
    if (!DecodeHexBytes(p, 6, &line)) return "E01";
    std::string output;
    // The session's own command is tried first and hides a console command of the same name. The
    // callback writes to a local string, so the monitor must not keep it after it returns.
    if (!SessionMonitorCommand(session, line, &output) && session.monitor)
      session.monitor(line, [&output](const char* text) { output += text; });
    // An empty reply would mean an unknown packet, so a command that printed nothing is answered
    // with OK.
    return output.empty() ? "OK" : HexText(output);
  }
  return "";
}

// "vCont;ACTION[:thread][;...]": the first action decides (there is one thread).
GdbAction HandleVCont(GdbSession& session, const std::string& p, std::string* reply) {
  if (p == "vCont?") {
    *reply = "vCont;c;C;s;S";
    return GdbAction::Reply;
  }
  // The size check makes sure that the action character at p[6] exists; a bare "vCont;" gets the
  // empty answer.
  if (p.size() < 7 || p.compare(0, 6, "vCont;") != 0) {
    *reply = "";
    return GdbAction::Reply;
  }
  char action = p[6];
  // Cleared first so that a plain "c" or "s" does not hand the device the signal of an earlier
  // resume.
  session.resume_signal = 0;
  if (action == 'C' || action == 'S') {
    size_t at = 7;
    uint32_t sig = 0;
    if (!ReadHex(p, &at, &sig)) {
      *reply = "E01";
      return GdbAction::Reply;
    }
    // "vCont;C0b:1" gives signal 11. The thread after the digits is not read.
    session.resume_signal = int(sig & 0xFF);
  }
  if (action == 'c' || action == 'C') return GdbAction::Continue;
  if (action == 's' || action == 'S') return GdbAction::Step;
  *reply = "E01";
  return GdbAction::Reply;
}

// "c [addr]", "s [addr]", "C sig[;addr]", "S sig[;addr]".
GdbAction HandleResume(GdbSession& session, const std::string& p, std::string* reply) {
  // Handles all four letters: an optional signal, then an optional address, each parsed from where
  // the last one ended. "S0b;1000" sets signal 11, moves the PC to 0x1000 and asks for a step. On
  // success *reply stays empty, since the answer is the stop reply after the run.
  size_t at = 1;
  session.resume_signal = 0;
  if (p[0] == 'C' || p[0] == 'S') {
    uint32_t sig = 0;
    if (!ReadHex(p, &at, &sig)) {
      *reply = "E01";
      return GdbAction::Reply;
    }
    session.resume_signal = int(sig & 0xFF);
    if (at < p.size() && !Expect(p, &at, ';')) {
      *reply = "E01";
      return GdbAction::Reply;
    }
  }
  if (at < p.size()) {
    uint32_t address = 0;
    if (!ReadHex(p, &at, &address) || at != p.size()) {
      *reply = "E01";
      return GdbAction::Reply;
    }
    RegisterSnapshot s{};
    GetCpuRegisters(&s);
    // Goes through SetPc so that an address just behind a system call counts as a skip here too,
    // as it does for a "P" or "G" packet.
    SetPc(session, s, address);
    // Called directly because Changed reacts to an "OK" answer, and a resume has none.
    if (session.changed) session.changed();
  }
  return p[0] == 'c' || p[0] == 'C' ? GdbAction::Continue : GdbAction::Step;
}

std::string ReadMemory(const std::string& p) {
  size_t at = 1;
  uint32_t address = 0, length = 0;
  if (!ReadAddressLength(p, &at, &address, &length, 0)) return "E01";
  // A longer request gets a shorter answer instead of an error: "m0,2000" returns the first 0x1000
  // bytes.
  length = std::min(length, MaxMemoryTransfer);
  std::string out;
  for (uint32_t i = 0; i < length; ++i) AppendHexByte(out, uint8_t(DeviceGetByte(address + i)));
  return out;
}

// Everything is decoded and its size compared with the stated length before the first byte is
// stored, so a malformed packet leaves memory alone. A zero length writes nothing and answers OK,
// which is how GDB probes for "X".
std::string WriteMemory(const std::string& p, bool binary) {
  size_t at = 1;
  uint32_t address = 0, length = 0;
  if (!ReadAddressLength(p, &at, &address, &length, ':')) return "E01";
  std::string bytes;
  if (!(binary ? DecodeBinary(p, at, &bytes) : DecodeHexBytes(p, at, &bytes)) ||
      bytes.size() != length)
    return "E01";
  for (uint32_t i = 0; i < length; ++i) DevicePutByte(address + i, uint8_t(bytes[i]));
  return "OK";
}

// The answer of a packet that changes the machine; the session's listener hears of it.
std::string Changed(GdbSession& session, std::string answer) {
  // The answer is the sign of success: an error reply means nothing was changed, and the listener
  // is not called.
  if (answer == "OK" && session.changed) session.changed();
  return answer;
}

// "Z2,addr,length" (write), "Z3,..." (read), "Z4,..." (access) and their "z" forms: data
// watchpoints of the session.
std::string ChangeWatchpoint(const std::string& p) {
  // Skips the letter and the type digit.
  size_t at = 2;
  uint32_t address = 0, length = 0;
  if (!Expect(p, &at, ',') || !ReadHex(p, &at, &address) || !Expect(p, &at, ',') ||
      !ReadHex(p, &at, &length) || at != p.size())
    return "E01";
  static constexpr WatchAccess Kinds[] = {WatchWrites, WatchReads, WatchAccesses};
  // The index relies on ChangeBreakpoint sending nothing but '2' to '4' here: "Z3" gives index 1,
  // WatchReads. The watch is tagged WatchByGdb, and a removal passes the same address, length,
  // access and tag as the insertion did.
  const MemoryWatch watch{address, length, Kinds[p[1] - '2'], WatchByGdb};
  const bool done = p[0] == 'Z' ? AddMemoryWatch(watch) : RemoveMemoryWatch(watch);
  return done ? "OK" : "E01";
}

// "Z0,addr,kind" and "z0,addr,kind" (Z1 alike: the device has no hardware breakpoints, a
// planted word serves for both).
std::string ChangeBreakpoint(GdbSession& session, const std::string& p) {
  // Sorts by the type digit: 2 to 4 are watchpoints, 0 and 1 share one list of breakpoints, and
  // others get the empty answer that tells GDB the type is unsupported. Breakpoints are only
  // listed in the session here; device memory changes when GdbPlantedWords::Plant runs.
  if (p.size() >= 2 && p[1] >= '2' && p[1] <= '4') return ChangeWatchpoint(p);
  if (p.size() < 2 || (p[1] != '0' && p[1] != '1')) return "";
  size_t at = 2;
  uint32_t address = 0, kind = 0;
  if (!Expect(p, &at, ',') || !ReadHex(p, &at, &address) || !Expect(p, &at, ',') ||
      !ReadHex(p, &at, &kind))
    return "E01";
  // The kind is parsed but not used, since the planted word has one size. Anything after a ';' is
  // accepted unread.
  if (at != p.size() && p[at] != ';') return "E01";
  uint16_t word = 0;
  // Instructions lie at even addresses, and a word that cannot be read could not be put back
  // later. The test applies to "z" as well.
  if ((address & 1) || !ReadProgramWord(address, &word)) return "E01";
  if (p[0] == 'Z') {
    // An address is listed once however often GDB sets it, so a single "z" removes it. The saved
    // word stays 0 in the session's list; Plant fills it in its own copy.
    if (!HasBreakpoint(session, address)) session.breakpoints.push_back({address, 0});
  } else {
    std::erase_if(session.breakpoints, [address](const GdbBreakpoint& b) { return b.address == address; });
  }
  return "OK";
}

std::string WriteOneRegister(GdbSession& session, const std::string& p) {
  size_t at = 1;
  uint32_t n = 0;
  uint32_t value = 0;
  // The number is checked while still unsigned, before it is turned into an index. "P11=00001000"
  // is register 17, the PC.
  if (!ReadHex(p, &at, &n) || !Expect(p, &at, '=') || n >= RegisterCount ||
      !ReadRegisterValues(p, at, &value, 1))
    return "E01";
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  // The PC takes its own way, because SetPc has to compare the old and new values to notice a
  // skipped system call.
  if (n == PcRegister) {
    SetPc(session, s, value);
    return "OK";
  }
  SetRegisterValue(s, int(n), value);
  SetCpuRegisters(&s);
  return "OK";
}

std::string WriteAllRegisters(GdbSession& session, const std::string& p) {
  uint32_t values[RegisterCount];
  // All 18 values are decoded before the CPU is touched, so one bad digit changes nothing.
  if (!ReadRegisterValues(p, 1, values, RegisterCount)) return "E01";
  RegisterSnapshot s{};
  // The snapshot is read first because it holds state that the packet does not carry, and because
  // SetPc needs the old PC.
  GetCpuRegisters(&s);
  for (int n = 0; n < RegisterCount; ++n)
    if (n != PcRegister) SetRegisterValue(s, n, values[n]);
  // The loop leaves the PC out so that s.pc still holds the old value here. SetPc then loads the
  // whole snapshot, including the registers set above.
  SetPc(session, s, values[PcRegister]);
  return "OK";
}

std::string ReadOneRegister(const std::string& p) {
  size_t at = 1;
  uint32_t n = 0;
  if (!ReadHex(p, &at, &n) || at != p.size() || n >= RegisterCount) return "E01";
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  std::string out;
  AppendHexLong(out, RegisterValue(s, int(n)));
  return out;
}

}  // namespace

// ---- Framing.

GdbPacketReader::Event GdbPacketReader::Feed(uint8_t byte) {
  // The states are kept in state_ as plain integers, and Outside must stay 0 because that is the
  // starting value. The payload is cleared at the next '$', so after a Packet event the caller has
  // until then to use it.
  enum { Outside, InPayload, FirstDigit, SecondDigit };
  switch (state_) {
    case Outside:
      if (byte == '$') {
        payload.clear();
        oversized = false;
        sum_ = 0;
        state_ = InPayload;
      } else if (byte == 0x03) {
        return Interrupt;
      } else if (byte == '-') {
        return Nak;
      }
      return None;
    case InPayload:
      if (byte == '#') {
        state_ = FirstDigit;
        return None;
      }
      if (byte == '$') {  // a packet cut short: start again with the new one
        payload.clear();
        oversized = false;
        sum_ = 0;
        return None;
      }
      // The sum covers the raw bytes with their escapes, and goes on when the payload is full. An
      // oversized packet can therefore still end in Packet, and the caller has to look at the
      // oversized flag.
      sum_ = uint8_t(sum_ + byte);
      if (payload.size() < MaxPayload) payload += char(byte);
      else oversized = true;
      return None;
    case FirstDigit: {
      int d = HexDigit(char(byte));
      sent_sum_ = uint8_t(d < 0 ? 0 : d << 4);
      // A character that is not a hex digit ends the packet at once, and the reader waits for the
      // next '$'.
      state_ = d < 0 ? Outside : SecondDigit;
      return d < 0 ? BadChecksum : None;
    }
    default: {
      state_ = Outside;
      int d = HexDigit(char(byte));
      // sent_sum_ holds the first digit in its high half, so OR completes the byte: '9' then 'a'
      // gives 0x90 | 0x0a = 0x9a.
      if (d < 0 || uint8_t(sent_sum_ | d) != sum_) return BadChecksum;
      return Packet;
    }
  }
}

// "OK" sums to 0x4f + 0x4b = 0x9a and becomes "$OK#9a". Nothing is escaped here, so a payload with
// free bytes must already have gone through AppendBinary or hex.
std::string GdbFramePacket(const std::string& payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = uint8_t(sum + uint8_t(c));
  std::string out = "$" + payload + "#";
  AppendHexByte(out, sum);
  return out;
}

// ---- The packet table.

namespace {

// Ties the first character of a payload to its handler. The handler is a plain function pointer,
// so table lambdas cannot capture; all state comes in through the session.
struct PacketEntry {
  char first;
  GdbAction (*handle)(GdbSession& session, const std::string& p, std::string* reply);
};

GdbAction Answer(std::string* reply, std::string text) {
  *reply = std::move(text);
  return GdbAction::Reply;
}

// Handlers may read p[0] unchecked, as GdbHandlePacket does not pass on an empty payload. Those
// that change registers or memory wrap their answer in Changed so that the listener is told.
const PacketEntry PacketTable[] = {
    {'?', [](GdbSession& s, const std::string& p, std::string* r) {
       // Repeats the signal of the latest stop without its watch or replay details, which
       // GdbStopReply has used up by then.
       return Answer(r, p.size() == 1 ? GdbStopReplyForSignal(s.last_signal) : "");
     }},
    {'g', [](GdbSession&, const std::string& p, std::string* r) {
       return Answer(r, p.size() == 1 ? AllRegisters() : "E01");
     }},
    {'G', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, Changed(s, WriteAllRegisters(s, p))); }},
    {'p', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, ReadOneRegister(p)); }},
    {'P', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, Changed(s, WriteOneRegister(s, p))); }},
    {'m', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, ReadMemory(p)); }},
    {'M', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, Changed(s, WriteMemory(p, false))); }},
    {'X', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, Changed(s, WriteMemory(p, true))); }},
    {'Z', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, ChangeBreakpoint(s, p)); }},
    {'z', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, ChangeBreakpoint(s, p)); }},
    {'b', [](GdbSession& s, const std::string& p, std::string* r) {
       // "bs" and "bc": one instruction back, or back to the latest stop.
       if (!s.reverse || (p != "bs" && p != "bc")) return Answer(r, "");
       // No text is set for these actions; the reply comes when the run has ended.
       return p == "bs" ? GdbAction::ReverseStep : GdbAction::ReverseContinue;
     }},
    {'c', HandleResume},
    {'C', HandleResume},
    {'s', HandleResume},
    {'S', HandleResume},
    {'v', [](GdbSession& s, const std::string& p, std::string* r) {
       if (p.rfind("vCont", 0) == 0) return HandleVCont(s, p, r);
       return Answer(r, "");
     }},
    {'q', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, HandleQuery(s, p)); }},
    {'Q', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, HandleQuery(s, p)); }},
    {'H', [](GdbSession&, const std::string&, std::string* r) { return Answer(r, "OK"); }},
    {'T', [](GdbSession&, const std::string&, std::string* r) { return Answer(r, "OK"); }},
    {'k', [](GdbSession&, const std::string&, std::string*) { return GdbAction::Kill; }},
    {'D', [](GdbSession&, const std::string&, std::string* r) {
       *r = "OK";
       return GdbAction::Detach;
     }},
};

}  // namespace

std::string GdbStopReplyForSignal(int signal) {
  std::string out = "T";
  AppendHexByte(out, uint8_t(signal));
  return out + "thread:" + ThreadId + ";";
}

// The reply is cleared first, so an unknown or empty packet gets the empty answer, and handlers
// that start a run can leave it alone.
GdbAction GdbHandlePacket(GdbSession& session, const std::string& payload, std::string* reply) {
  reply->clear();
  if (payload.empty()) return GdbAction::Reply;
  for (const PacketEntry& e : PacketTable)
    if (e.first == payload[0]) return e.handle(session, payload, reply);
  return GdbAction::Reply;
}

// Picks one reason for the stop, in the order replay edge, watch hit, run state, and records its
// signal for "?". It uses up replay_edge and watch_hit, so it is to be called once per stop.
std::string GdbStopReply(GdbSession& session, int32_t run_state, uint32_t pc, bool interrupted) {
  if (session.replay_edge != GdbSession::ReplayEdge::None && !session.watch_hit && !interrupted) {
    const bool begin = session.replay_edge == GdbSession::ReplayEdge::Begin;
    session.replay_edge = GdbSession::ReplayEdge::None;
    session.last_signal = SigTrap;
    return GdbStopReplyForSignal(SigTrap) + (begin ? "replaylog:begin;" : "replaylog:end;");
  }
  // An edge that gave way to a watch hit or an interrupt is dropped here, or it would be reported
  // at some later stop.
  session.replay_edge = GdbSession::ReplayEdge::None;
  if (session.watch_hit) {
    // The watched access ends the run however else it was about to end.
    session.watch_hit = false;
    session.last_signal = SigTrap;
    const char* name = session.hit.watch.access == WatchWrites  ? "watch"
                       : session.hit.watch.access == WatchReads ? "rwatch"
                                                                : "awatch";
    // A write hit at 0x1000 gives "T05thread:1;watch:00001000;".
    std::string out = GdbStopReplyForSignal(SigTrap) + name + ":";
    AppendHexLong(out, session.hit.address);
    return out + ";";
  }
  // The tests below run from specific to general: an interrupt that arrives together with a
  // breakpoint or a caught exception does not hide it. A state that matches none of them is
  // reported as SigTrap.
  int signal = SigTrap;
  bool swbreak = false;
  if (run_state == RunBreakpoint) {
    // A planted word of the session is a breakpoint; the program's own one is the
    // illegal instruction it is.
    swbreak = HasBreakpoint(session, pc);
    signal = swbreak ? SigTrap : SigIll;
  } else if (run_state >= RunException) {
    // The vector is the distance from RunException: RunException + 3 finds the entry with
    // GdbSigBus, 10, and the reply starts "T0a". A vector that is not in the table stays SigTrap.
    signal = SigTrap;
    for (const GdbCaughtException& c : GdbCaughtExceptions)
      if (c.vector == run_state - RunException) signal = c.signal;
  } else if (interrupted || run_state == RunStopped) {
    signal = SigInt;
  }
  session.last_signal = signal;
  std::string out = GdbStopReplyForSignal(signal);
  return swbreak ? out + "swbreak:;" : out;
}

// The signal for a vector is looked up here by GdbStopReply, which ignores the last flag. The size
// is repeated in the header's declaration, so a new entry needs both changed.
const GdbCaughtException GdbCaughtExceptions[7] = {
    {2, GdbSigSegv, false}, {3, GdbSigBus, false}, {4, GdbSigIll, false}, {5, GdbSigFpe, false},
    {8, GdbSigIll, false},  {10, GdbSigIll, true}, {11, GdbSigIll, true},
};

bool GdbHasBreakpoint(const GdbSession& session, uint32_t address) {
  for (const GdbBreakpoint& b : session.breakpoints)
    if (b.address == address) return true;
  return false;
}

// Works on a copy, so the session's list may change during the run without affecting what Remove
// puts back. Each Plant needs its Remove before the next one, because this assignment discards the
// saved words.
void GdbPlantedWords::Plant(const GdbSession& session, uint32_t extra) {
  words = session.breakpoints;
  // Left out if the session already has a breakpoint there, so no address is planted twice on its
  // account.
  if (extra != NoAddress && !GdbHasBreakpoint(session, extra)) words.push_back({extra, 0});
  // The predicate does two jobs: it stores the program's word in each entry and drops the entries
  // whose word cannot be read. Remove then has a true word for everything that was planted.
  std::erase_if(words, [](GdbBreakpoint& b) { return !ReadProgramWord(b.address, &b.saved); });
  for (const GdbBreakpoint& b : words) PlantBreakpointWord(b.address);
}

void GdbPlantedWords::Remove() {
  // Restores in the reverse order of planting. The list is empty afterwards, so a second call does
  // nothing.
  for (auto b = words.rbegin(); b != words.rend(); ++b) RestoreProgramWord(b->address, b->saved);
  words.clear();
}

std::string GdbConsoleOutput(const std::string& text) {
  std::string packet = "O";
  packet += HexText(text);
  return packet;
}

// Called once for each run, after GDB's register writes. It first undoes a skipped system call,
// which can turn a continue into a step, and then chooses the kind of run from where the PC
// stands.
GdbRunPlan GdbPlanRun(GdbSession& session, bool step) {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  const uint32_t skipped = session.skipped_call;
  // Taken and cleared at once, so a skip affects the next run alone, even if the PC has since
  // moved elsewhere and the test below fails.
  session.skipped_call = NoAddress;
  // GDB moved the PC onto the selector word of a system call it took for its own
  // breakpoint: the call runs instead, and a breakpoint GDB put on the selector word to
  // end a step there means "stop after the call".
  const bool call_skipped = skipped != NoAddress && s.pc == skipped + 2;
  if (call_skipped) {
    // With the call at 0x1000, GDB left the PC at 0x1002 on the selector word; it goes back to
    // 0x1000 so that the call really runs.
    s.pc = skipped;
    SetCpuRegisters(&s);
    // The selector word is never executed as an instruction, so a breakpoint there could not end
    // the run. Stepping the call stops behind it instead, at 0x1004 in the example, unless
    // step_into_traps is on.
    if (HasBreakpoint(session, skipped + 2)) step = true;
  }
  GdbRunPlan plan;
  if (!step) {
    plan.kind = GdbRunPlan::Continue;
    return plan;
  }
  // Waiting for such a step to end would hang GDB. With a lower mask an interrupt can still wake
  // the CPU, and the plan stays a plain step.
  if (s.stopped && s.intmask >= 7) {
    plan.kind = GdbRunPlan::Halted;
    plan.notice =
        "The CPU is halted by STOP with every interrupt masked: no instruction can run "
        "until it is reset or its registers are changed.\n";
    return plan;
  }
  uint16_t word = 0;
  // A stopped CPU is not about to run the word at its PC, so that word is not taken for a call.
  const bool at_call = !s.stopped && ReadProgramWord(s.pc, &word) && word == SystemCallWord;
  if (at_call && !session.step_into_traps) {
    plan.kind = GdbRunPlan::StepOverCall;
    // Skips the TRAP word and its selector: a call at 0x1000 returns to 0x1004. The address is
    // meant as the extra one for GdbPlantedWords::Plant.
    plan.call_return = s.pc + SystemCallLength;
  }
  return plan;
}
