// The GDB remote serial protocol server: packet framing, the packet table and the server
// thread that accepts one client and runs the device for it.
#include "debugger/gdb_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/emulator.h"
#include "debugger/breakpoints.h"
#include "debugger/console.h"
#include "hardware/host_access.h"

void (*GdbKillHook)() = nullptr;
const char* const GdbAttachedNotice =
    "A GDB client is attached and controls the device. Detach it (\"detach\" in GDB) to use "
    "the debugger here.";

namespace {

constexpr int RegisterCount = 18;  // d0-d7, a0-a5, fp, sp, ps, pc
constexpr int PsRegister = 16;
constexpr int PcRegister = 17;
constexpr uint32_t MaxMemoryTransfer = 0x1000;  // bytes of one "m" answer
constexpr const char* ThreadId = "1";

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

// Signal numbers as GDB counts them.
enum : int { SigInt = 2, SigIll = 4, SigTrap = 5, SigFpe = 8, SigBus = 10, SigSegv = 11 };

// The exceptions turned into stops while GDB runs the device, and the signal each shows as.
// Line A and line F only when the device has no handler for them.
struct CaughtException {
  int vector;
  int signal;
  bool only_without_handler;
};
constexpr CaughtException CaughtExceptions[] = {
    {2, SigSegv, false}, {3, SigBus, false},  {4, SigIll, false}, {5, SigFpe, false},
    {8, SigIll, false},  {10, SigIll, true}, {11, SigIll, true},
};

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
    if (v > 0x0FFFFFFF) return false;
    v = (v << 4) | uint32_t(HexDigit(text[i]));
  }
  if (i == *at) return false;
  *at = i;
  *value = v;
  return true;
}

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
  if (end ? !Expect(text, at, end) : *at != text.size()) return false;
  return uint64_t(*address) + *length <= 0x100000000ull;
}

// Two hex digits per byte, the whole rest of the text.
bool DecodeHexBytes(const std::string& text, size_t at, std::string* out) {
  if ((text.size() - at) % 2) return false;
  out->clear();
  for (size_t i = at; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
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
    if (++i >= text.size()) return false;
    *out += char(text[i] ^ 0x20);
  }
  return true;
}

void AppendBinary(std::string& out, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == '#' || c == '$' || c == '}' || c == '*') {
      out += '}';
      out += char(c ^ 0x20);
    } else {
      out += c;
    }
  }
}

uint32_t RegisterValue(const RegisterSnapshot& s, int n) {
  if (n < 8) return s.d[n];
  if (n < 16) return s.a[n - 8];
  if (n == PsRegister) return s.sr;
  return s.pc;
}

// A new ps changes the status register as a move to SR would (the stack pointers swap
// when the supervisor bit changes).
void SetRegisterValue(RegisterSnapshot& s, int n, uint32_t v) {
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
  for (const GdbBreakpoint& b : session.breakpoints)
    if (b.address == address) return true;
  return false;
}

std::string QueryXfer(const std::string& payload) {
  const std::string prefix = "qXfer:features:read:target.xml:";
  if (payload.rfind(prefix, 0) != 0) return "";
  size_t at = prefix.size();
  uint32_t offset = 0, length = 0;
  if (!ReadHex(payload, &at, &offset) || !Expect(payload, &at, ',') ||
      !ReadHex(payload, &at, &length) || at != payload.size())
    return "E01";
  const size_t total = sizeof TargetDescription - 1;
  if (offset >= total) return "l";
  size_t n = std::min<size_t>(length, total - offset);
  n = std::min<size_t>(n, MaxMemoryTransfer);
  std::string reply = offset + n >= total ? "l" : "m";
  AppendBinary(reply, TargetDescription + offset, n);
  return reply;
}

std::string HandleQuery(GdbSession& session, const std::string& p) {
  if (p.rfind("qSupported", 0) == 0)
    return "PacketSize=4000;qXfer:features:read+;swbreak+;QStartNoAckMode+;vContSupported+";
  if (p == "QStartNoAckMode") {
    session.no_ack = true;
    return "OK";
  }
  if (p.rfind("qXfer:", 0) == 0) return QueryXfer(p);
  if (p == "qAttached") return "1";
  if (p == "qC") return std::string("QC") + ThreadId;
  if (p == "qfThreadInfo") return std::string("m") + ThreadId;
  if (p == "qsThreadInfo") return "l";
  if (p.rfind("qRcmd,", 0) == 0) {
    std::string line;
    if (!DecodeHexBytes(p, 6, &line)) return "E01";
    std::string output;
    if (session.monitor) session.monitor(line, [&output](const char* text) { output += text; });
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
  if (p.size() < 7 || p.compare(0, 6, "vCont;") != 0) {
    *reply = "";
    return GdbAction::Reply;
  }
  char action = p[6];
  session.resume_signal = 0;
  if (action == 'C' || action == 'S') {
    size_t at = 7;
    uint32_t sig = 0;
    if (!ReadHex(p, &at, &sig)) {
      *reply = "E01";
      return GdbAction::Reply;
    }
    session.resume_signal = int(sig & 0xFF);
  }
  if (action == 'c' || action == 'C') return GdbAction::Continue;
  if (action == 's' || action == 'S') return GdbAction::Step;
  *reply = "E01";
  return GdbAction::Reply;
}

// "c [addr]", "s [addr]", "C sig[;addr]", "S sig[;addr]".
GdbAction HandleResume(GdbSession& session, const std::string& p, std::string* reply) {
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
    s.pc = address;
    SetCpuRegisters(&s);
  }
  return p[0] == 'c' || p[0] == 'C' ? GdbAction::Continue : GdbAction::Step;
}

std::string ReadMemory(const std::string& p) {
  size_t at = 1;
  uint32_t address = 0, length = 0;
  if (!ReadAddressLength(p, &at, &address, &length, 0)) return "E01";
  length = std::min(length, MaxMemoryTransfer);
  std::string out;
  for (uint32_t i = 0; i < length; ++i) AppendHexByte(out, uint8_t(DeviceGetByte(address + i)));
  return out;
}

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

// "Z0,addr,kind" and "z0,addr,kind" (Z1 alike: the device has no hardware breakpoints, a
// planted word serves for both).
std::string ChangeBreakpoint(GdbSession& session, const std::string& p) {
  if (p.size() < 2 || (p[1] != '0' && p[1] != '1')) return "";
  size_t at = 2;
  uint32_t address = 0, kind = 0;
  if (!Expect(p, &at, ',') || !ReadHex(p, &at, &address) || !Expect(p, &at, ',') ||
      !ReadHex(p, &at, &kind))
    return "E01";
  if (at != p.size() && p[at] != ';') return "E01";
  uint16_t word = 0;
  if ((address & 1) || !ReadProgramWord(address, &word)) return "E01";
  if (p[0] == 'Z') {
    if (!HasBreakpoint(session, address)) session.breakpoints.push_back({address, 0});
  } else {
    std::erase_if(session.breakpoints, [address](const GdbBreakpoint& b) { return b.address == address; });
  }
  return "OK";
}

std::string WriteOneRegister(const std::string& p) {
  size_t at = 1;
  uint32_t n = 0;
  uint32_t value = 0;
  if (!ReadHex(p, &at, &n) || !Expect(p, &at, '=') || n >= RegisterCount ||
      !ReadRegisterValues(p, at, &value, 1))
    return "E01";
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  SetRegisterValue(s, int(n), value);
  SetCpuRegisters(&s);
  return "OK";
}

std::string WriteAllRegisters(const std::string& p) {
  uint32_t values[RegisterCount];
  if (!ReadRegisterValues(p, 1, values, RegisterCount)) return "E01";
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  for (int n = 0; n < RegisterCount; ++n) SetRegisterValue(s, n, values[n]);
  SetCpuRegisters(&s);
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
      sum_ = uint8_t(sum_ + byte);
      if (payload.size() < MaxPayload) payload += char(byte);
      else oversized = true;
      return None;
    case FirstDigit: {
      int d = HexDigit(char(byte));
      sent_sum_ = uint8_t(d < 0 ? 0 : d << 4);
      state_ = d < 0 ? Outside : SecondDigit;
      return d < 0 ? BadChecksum : None;
    }
    default: {
      state_ = Outside;
      int d = HexDigit(char(byte));
      if (d < 0 || uint8_t(sent_sum_ | d) != sum_) return BadChecksum;
      return Packet;
    }
  }
}

std::string GdbFramePacket(const std::string& payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = uint8_t(sum + uint8_t(c));
  std::string out = "$" + payload + "#";
  AppendHexByte(out, sum);
  return out;
}

// ---- The packet table.

namespace {

struct PacketEntry {
  char first;
  GdbAction (*handle)(GdbSession& session, const std::string& p, std::string* reply);
};

GdbAction Answer(std::string* reply, std::string text) {
  *reply = std::move(text);
  return GdbAction::Reply;
}

const PacketEntry PacketTable[] = {
    {'?', [](GdbSession& s, const std::string& p, std::string* r) {
       return Answer(r, p.size() == 1 ? GdbStopReplyForSignal(s.last_signal) : "");
     }},
    {'g', [](GdbSession&, const std::string& p, std::string* r) {
       return Answer(r, p.size() == 1 ? AllRegisters() : "E01");
     }},
    {'G', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, WriteAllRegisters(p)); }},
    {'p', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, ReadOneRegister(p)); }},
    {'P', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, WriteOneRegister(p)); }},
    {'m', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, ReadMemory(p)); }},
    {'M', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, WriteMemory(p, false)); }},
    {'X', [](GdbSession&, const std::string& p, std::string* r) { return Answer(r, WriteMemory(p, true)); }},
    {'Z', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, ChangeBreakpoint(s, p)); }},
    {'z', [](GdbSession& s, const std::string& p, std::string* r) { return Answer(r, ChangeBreakpoint(s, p)); }},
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

GdbAction GdbHandlePacket(GdbSession& session, const std::string& payload, std::string* reply) {
  reply->clear();
  if (payload.empty()) return GdbAction::Reply;
  for (const PacketEntry& e : PacketTable)
    if (e.first == payload[0]) return e.handle(session, payload, reply);
  return GdbAction::Reply;
}

std::string GdbStopReply(GdbSession& session, int32_t run_state, uint32_t pc, bool interrupted) {
  int signal = SigTrap;
  bool swbreak = false;
  if (run_state == RunBreakpoint) {
    // A planted word of the session is a breakpoint; the program's own one is the
    // illegal instruction it is.
    swbreak = HasBreakpoint(session, pc);
    signal = swbreak ? SigTrap : SigIll;
  } else if (run_state >= RunException) {
    signal = SigTrap;
    for (const CaughtException& c : CaughtExceptions)
      if (c.vector == run_state - RunException) signal = c.signal;
  } else if (interrupted || run_state == RunStopped) {
    signal = SigInt;
  }
  session.last_signal = signal;
  std::string out = GdbStopReplyForSignal(signal);
  return swbreak ? out + "swbreak:;" : out;
}

// ---- The server.

namespace {

int listen_fd = -1;
uint16_t bound_port = 0;
std::atomic<bool> client_attached{false};
std::atomic<bool> awaiting_first{false};
std::atomic<bool> killed{false};
// Held by the server from planting its breakpoint words until it has removed them again;
// once `released` is set (the program is ending) the device is not run again.
std::mutex planting;
bool released = false;

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// A second client while one is attached is accepted and closed at once.
void RefuseWaitingClients() {
  pollfd p = {listen_fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    int extra = ::accept(listen_fd, nullptr, nullptr);
    if (extra < 0) return;
    SendAll(extra, GdbFramePacket("E01"));
    ::close(extra);
  }
}

struct Connection {
  int fd;
  GdbPacketReader reader;
  std::string last_sent;
  bool lost = false;
};

bool Send(Connection& c, const std::string& framed) {
  c.last_sent = framed;
  if (!SendAll(c.fd, framed)) c.lost = true;
  return !c.lost;
}

// Waits at most `milliseconds` for bytes from the client and reads what has come. While
// the device runs only an interrupt matters; true when one arrived. Sets lost when the
// client has gone.
bool ReadWhileBusy(Connection& c, int milliseconds) {
  pollfd p = {c.fd, POLLIN, 0};
  int ready = ::poll(&p, 1, milliseconds);
  RefuseWaitingClients();
  if (ready <= 0) return false;
  uint8_t buffer[256];
  ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    c.lost = true;
    return false;
  }
  bool interrupt = false;
  for (ssize_t i = 0; i < n; ++i) interrupt |= c.reader.Feed(buffer[i]) == GdbPacketReader::Interrupt;
  return interrupt;
}

// The exception catches of a run for GDB, and their previous marks.
struct Catches {
  int previous[std::size(CaughtExceptions)];
  void Set() {
    for (size_t i = 0; i < std::size(CaughtExceptions); ++i) {
      const CaughtException& e = CaughtExceptions[i];
      bool catch_it = true;
      if (e.only_without_handler) {
        uint32_t handler = DeviceGetLong(uint32_t(e.vector) * 4);
        catch_it = handler == 0 || !DeviceTranslate(handler & ~1u);
      }
      previous[i] = catch_it ? SetExceptionCatch(e.vector, 1) : GetExceptionCatch(e.vector);
    }
  }
  void Restore() {
    for (size_t i = 0; i < std::size(CaughtExceptions); ++i)
      SetExceptionCatch(CaughtExceptions[i].vector, previous[i]);
  }
};

// Starts one step or a run and waits until the device stops, an interrupt arrives or the
// client goes. Returns true when the stop was asked for by an interrupt.
bool RunAndWait(Connection& c, bool step) {
  if (step) EmulatorStep();
  else EmulatorGo();
  bool interrupted = false;
  while (!EmulatorWaitStoppedFor(5)) {
    if (ReadWhileBusy(c, 0) || c.lost) {
      interrupted = true;
      RunState.store(RunStopped);
      EmulatorWaitStopped();
      break;
    }
  }
  return interrupted;
}

// "c" and "s": returns the stop reply (empty when the client has gone).
std::string Resume(Connection& c, GdbSession& session, bool step) {
  std::lock_guard<std::mutex> lock(planting);
  if (released) return GdbStopReplyForSignal(SigInt);
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  bool interrupted = false;
  bool pass_signal = session.resume_signal != 0 && session.resume_signal != SigInt &&
                     session.resume_signal != SigTrap;
  Catches catches;
  if (pass_signal) {
    // The fault is given to the device: the faulting instruction runs again without the
    // catch, so that the device's own handler takes it.
    interrupted = RunAndWait(c, true);
    GetCpuRegisters(&s);
    if (step || interrupted || c.lost || EmulatorGetRunState() > RunRunning)
      return c.lost ? "" : GdbStopReply(session, EmulatorGetRunState(), s.pc, interrupted);
  }
  catches.Set();
  if (!step && HasBreakpoint(session, s.pc)) {
    // Off the breakpoint at the PC first, so that it does not stop the run at once.
    interrupted = RunAndWait(c, true);
    if (interrupted || c.lost || EmulatorGetRunState() > RunRunning) {
      catches.Restore();
      GetCpuRegisters(&s);
      return c.lost ? "" : GdbStopReply(session, EmulatorGetRunState(), s.pc, interrupted);
    }
  }
  const bool plant = !step && !session.breakpoints.empty();
  if (plant) {
    for (GdbBreakpoint& b : session.breakpoints) ReadProgramWord(b.address, &b.saved);
    for (const GdbBreakpoint& b : session.breakpoints) PlantBreakpointWord(b.address);
  }
  interrupted = RunAndWait(c, step);
  if (plant) {
    for (auto b = session.breakpoints.rbegin(); b != session.breakpoints.rend(); ++b)
      RestoreProgramWord(b->address, b->saved);
  }
  catches.Restore();
  GetCpuRegisters(&s);
  return c.lost ? "" : GdbStopReply(session, EmulatorGetRunState(), s.pc, interrupted);
}

// Runs a "monitor" line on the console's debugger, on a thread of its own so that an
// interrupt from GDB can end a "g" it runs.
void RunMonitorLine(Connection& c, const std::string& text,
                    const std::function<void(const char*)>& output) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() >= CommandLineSize) {
    output("Error: the line is too long.\n");
    return;
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Debugger& dbg = SharedDebugger();
    auto saved = dbg.output;
    dbg.output = output;
    ExecuteCommandLine(dbg, line.c_str());
    dbg.output = saved;
    done.store(true);
  });
  while (!done.load())
    if (ReadWhileBusy(c, 5) || c.lost) RequestDebuggerBreak();
  worker.join();
}

// After the session: the device runs on unless the client ended Tandemo.
void EndSession(GdbAction how) {
  if (how == GdbAction::Kill) {
    killed.store(true);
    if (GdbKillHook) GdbKillHook();
    return;
  }
  // Running again before the device is given up, so that nobody sees it stopped and
  // without an owner in between.
  EmulatorGo();
  client_attached.store(false);
}

void Serve(int fd) {
  Connection c{fd, {}, {}, false};
  GdbSession session;
  session.monitor = [&c](const std::string& line, const std::function<void(const char*)>& out) {
    RunMonitorLine(c, line, out);
  };
  client_attached.store(true);
  awaiting_first.store(false);
  if (!EmulatorIsStopped()) {
    EmulatorStop();
    session.last_signal = SigInt;
  }
  uint8_t buffer[4096];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {listen_fd, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) RefuseWaitingClients();
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client has gone: as a detach
    for (ssize_t i = 0; i < n && !c.lost; ++i) {
      switch (c.reader.Feed(buffer[i])) {
        case GdbPacketReader::BadChecksum:
          if (!session.no_ack) SendAll(fd, "-");
          continue;
        case GdbPacketReader::Nak:
          if (!session.no_ack && !c.last_sent.empty()) Send(c, c.last_sent);
          continue;
        case GdbPacketReader::Packet: break;
        default: continue;
      }
      if (!session.no_ack && !SendAll(fd, "+")) c.lost = true;
      std::string reply;
      GdbAction action =
          c.reader.oversized ? (reply = "E01", GdbAction::Reply)
                             : GdbHandlePacket(session, c.reader.payload, &reply);
      if (action == GdbAction::Continue || action == GdbAction::Step) {
        reply = Resume(c, session, action == GdbAction::Step);
        if (!c.lost) Send(c, GdbFramePacket(reply));
        continue;
      }
      if (action == GdbAction::Kill) {
        EndSession(action);
        return;
      }
      Send(c, GdbFramePacket(reply));
      if (action == GdbAction::Detach) {
        EndSession(action);
        return;
      }
    }
    if (c.lost) break;
  }
  EndSession(GdbAction::Detach);
}

void ServerThread() {
  for (;;) {
    int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("tandemo: GDB server");
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Serve(fd);
    ::close(fd);
    if (killed.load()) return;
  }
}

}  // namespace

bool GdbParseListenAddress(const std::string& address, std::string* host, std::string* port,
                           std::string* error) {
  *host = "127.0.0.1";
  *port = address;
  if (size_t colon = address.rfind(':'); colon != std::string::npos) {
    *host = address.substr(0, colon);
    *port = address.substr(colon + 1);
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
      *host = host->substr(1, host->size() - 2);
  }
  char* end = nullptr;
  long number = std::strtol(port->c_str(), &end, 10);
  if (port->empty() || *end != '\0' || number < 0 || number > 65535 || host->empty()) {
    *error = "--gdb wants PORT or HOST:PORT, not '" + address + "'";
    return false;
  }
  return true;
}

bool GdbServerListen(const std::string& address, std::string* error) {
  std::string host, port;
  if (!GdbParseListenAddress(address, &host, &port, error)) return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
    *error = "--gdb: cannot use the address '" + host + "': " + ::gai_strerror(e);
    return false;
  }
  int fd = -1;
  std::string why;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0) break;
    why = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    *error = "--gdb: cannot listen on " + address + ": " + why;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  bound_port = bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  listen_fd = fd;
  return true;
}

uint16_t GdbServerPort() { return bound_port; }
bool GdbServerListening() { return listen_fd >= 0; }

void GdbServerStart(bool wait_for_client) {
  if (listen_fd < 0) return;
  awaiting_first.store(wait_for_client);
  try {
    std::thread(ServerThread).detach();
  } catch (const std::system_error&) {
    std::fputs("tandemo: could not start the GDB server thread\n", stderr);
    awaiting_first.store(false);
  }
}

void GdbServerRelease() {
  std::lock_guard<std::mutex> lock(planting);
  released = true;
}

bool GdbClientAttached() { return client_attached.load(); }
bool GdbOwnsDevice() { return client_attached.load() || awaiting_first.load() || killed.load(); }
