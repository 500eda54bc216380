// The GDB server's protocol layer without a socket: framing, the packet answers on a blank
// device, and the stop replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/emulator.h"
#include "control/problem_report.h"
#include "debugger/gdb_server.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

// Bytes, packet payloads and CPU states go straight into the protocol functions, and the answers
// are compared as text. The framing tests push a byte string through a GdbPacketReader with
// FeedAll, which keeps the events other than None. The other tests share a fixture: Ask hands one
// unframed payload to GdbHandlePacket, and stop replies and run plans come from GdbStopReply and
// GdbPlanRun on the same session. Packets within a test build on each other, so their order
// matters. Registers, memory and watches live outside the session, so replacing the session does
// not reset them.
std::vector<GdbPacketReader::Event> FeedAll(GdbPacketReader& r, const std::string& bytes,
                                            std::vector<std::string>* payloads = nullptr) {
  std::vector<GdbPacketReader::Event> events;
  for (char c : bytes) {
    // char may be signed; the cast keeps a byte such as 0xff at 255 instead of -1.
    GdbPacketReader::Event e = r.Feed(uint8_t(c));
    if (e == GdbPacketReader::None) continue;
    events.push_back(e);
    // Copied at once, because the reader has a single payload field and the bytes still to come
    // change it.
    if (e == GdbPacketReader::Packet && payloads) payloads->push_back(r.payload);
  }
  return events;
}

TEST(GdbFraming, PacketsAcknowledgementsAndInterrupts) {
  using E = GdbPacketReader;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<GdbPacketReader::Event> events;
    std::vector<std::string> payloads;
  };
  // 'g' is 0x67, so "$g#00" has the wrong sum. In "$m10$s#73" the second '$' drops "m10" without
  // any event. The reader hands out binary data with its escapes still in place: "}\x03" stays two
  // bytes here, and undoing it to '#' (0x03 ^ 0x20 = 0x23) is left to the packet's handler.
  const Case cases[] = {
      {"one packet", GdbFramePacket("g"), {E::Packet}, {"g"}},
      {"ack then packet", std::string("+").append(GdbFramePacket("qC")), {E::Packet}, {"qC"}},
      {"bad checksum", "$g#00", {E::BadChecksum}, {}},
      {"non-hex checksum", "$g#zz", {E::BadChecksum}, {}},
      {"interrupt and nak", std::string("\x03-", 2), {E::Interrupt, E::Nak}, {}},
      {"garbage before a packet", std::string("xyz\xff\x01").append(GdbFramePacket("?")), {E::Packet}, {"?"}},
      {"a cut packet restarts at $", std::string("$m10").append(GdbFramePacket("s")), {E::Packet}, {"s"}},
      {"escaped # inside binary data", GdbFramePacket("X0,1:}\x03"), {E::Packet}, {"X0,1:}\x03"}},
      {"0x03 inside a packet is data", GdbFramePacket(std::string("M0,1:\x03", 6)), {E::Packet},
       {std::string("M0,1:\x03", 6)}},
  };
  for (const Case& c : cases) {
    GdbPacketReader r;
    std::vector<std::string> payloads;
    EXPECT_EQ(FeedAll(r, c.bytes, &payloads), c.events) << c.name;
    EXPECT_EQ(payloads, c.payloads) << c.name;
  }
  // The checksum is the sum of the payload bytes modulo 256 in two hex digits: 0x4f + 0x4b = 0x9a.
  // An empty payload sums to 00.
  EXPECT_EQ(GdbFramePacket("OK"), "$OK#9a");
  EXPECT_EQ(GdbFramePacket(""), "$#00");
}

TEST(GdbFraming, AnOversizedPacketIsCutAndMarked) {
  GdbPacketReader r;
  std::string big(GdbPacketReader::MaxPayload + 100, 'a');
  // The result is Packet, not BadChecksum, although the payload is cut. The 100 bytes dropped add
  // 9700, which is 228 modulo 256, so a sum over the kept bytes alone would not match the frame.
  EXPECT_EQ(FeedAll(r, GdbFramePacket(big)), std::vector{GdbPacketReader::Packet});
  EXPECT_TRUE(r.oversized);
  EXPECT_EQ(r.payload.size(), GdbPacketReader::MaxPayload);
  // The mark belongs to one packet: the next one of normal size has to clear it.
  FeedAll(r, GdbFramePacket("g"));
  EXPECT_FALSE(r.oversized);
}

class GdbPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProfilePath("/nonexistent/tandemo-profile.ini");
    MemoryInitBlank(0x20000);
    RegisterSnapshot s{};
    s.pc = RamBase + 0x100;
    s.s = 1;
    // The snapshot holds the status register whole and in parts, and the two must agree: 0x2700 is
    // the supervisor bit (0x2000, also in s) and interrupt mask 7 (0x0700, also in intmask).
    s.sr = 0x2700;
    s.intmask = 7;
    SetCpuRegisters(&s);
    // Stands in for the console: it records the line it was given and answers with one fixed line
    // of output. A test that replaces the session loses this callback.
    session.monitor = [this](const std::string& line, const std::function<void(const char*)>& out) {
      monitored = line;
      out("d0: 00000000\n");
    };
  }
  // Returns the reply text, which stays empty if the handler writes none; to GDB an empty reply
  // means "not supported". Packets that resume, kill or detach need their action named, since the
  // default expects a plain reply.
  std::string Ask(const std::string& payload, GdbAction expected = GdbAction::Reply) {
    std::string reply;
    EXPECT_EQ(GdbHandlePacket(session, payload, &reply), expected) << payload;
    return reply;
  }
  GdbSession session;
  std::string monitored;
};

TEST_F(GdbPackets, MemoryIsWhatTheCpuSees) {
  EXPECT_EQ(Ask("M10000010,4:12345678"), "OK");
  // Read through the device's own access, so the write is known to have reached memory in
  // big-endian order and not just to be echoed by "m".
  EXPECT_EQ(DeviceGetLong(0x10000010), 0x12345678u);
  EXPECT_EQ(Ask("m10000010,4"), "12345678");
  // Binary writes: '}' escapes the next byte.
  EXPECT_EQ(Ask(std::string("X10000020,3:}]}\x03z")), "OK");
  // Five bytes sent make three stored: ']' ^ 0x20 = 0x7d, 0x03 ^ 0x20 = 0x23, and 'z' is 0x7a as
  // it stands. The count in an X packet is that of the unescaped bytes.
  EXPECT_EQ(Ask("m10000020,3"), "7d237a");
  // Reading is clamped to what one answer holds, not refused.
  EXPECT_EQ(Ask("m10000000,100000").size(), 2u * 0x1000);
  // Memory without anything behind it reads as the CPU reads it.
  EXPECT_EQ(Ask("m30000000,2"), "0000");
}

TEST_F(GdbPackets, MalformedPacketsGetAnError) {
  // The groups are: missing or trailing fields, ranges that pass the end of the 32-bit address
  // space, data shorter or longer than its count, an escape with nothing after it, register
  // numbers from 0x12 up (0 to 0x11 exist), values of the wrong length, breakpoints at an odd
  // address or with no memory behind them, and resume packets with a bad action or signal.
  const std::vector<std::string> bad = {
      "m", "mzz,1", "m10000000", "m10000000,", "m10000000,4x", "mffffffff,2", "m1ffffffff,1",
        "M10000000,2:4a", "M10000000,2:4afcff", "M10000000,1:zz", "Mffffffff,4:00000000",
        "X10000000,2:a", "X10000000,1:}", "P12=00000000", "P1=0", "Pzz", "p12", "p", "pz",
        "G00", "G" + std::string(18 * 8, 'x'), "Z0,10000001,2", "Z0,30000000,2", "Z0,", "Z0,1,",
        "qXfer:features:read:target.xml:zz", "qRcmd,7", "qRcmd,zz", "vCont;x", "vCont;Czz",
        "Czz", "c123x", "C05;zz"};
  for (const std::string& p : bad) EXPECT_EQ(Ask(p), "E01") << p;
  // These are unknown rather than malformed, and get the empty reply instead of an error, so GDB
  // can take the feature as absent. "bs" is among them because the session's reverse flag is not
  // set here.
  for (const char* p : {"", "bogus", "Z5,10000000,2", "bs", "vMustReplyEmpty", "qUnknownThing", "!"})
    EXPECT_EQ(Ask(p), "") << p;
}

TEST_F(GdbPackets, RegistersInGdbOrder) {
  std::string all = Ask("g");
  // Sixteen data and address registers, then ps and pc, each as eight hex digits.
  ASSERT_EQ(all.size(), 18u * 8);
  EXPECT_EQ(all.substr(16 * 8), "0000270010000100");  // ps, pc
  std::string values;
  for (int n = 0; n < 16; ++n) {
    char v[9];
    std::snprintf(v, sizeof v, "%08x", 0x1000 * (n + 1));
    values += v;
  }
  // 0x2704 keeps the supervisor bit, so the value just given for the stack pointer stays the
  // visible one, and sets bit 2, the Z flag, which is checked in the snapshot below.
  values += "00002704" "10000200";
  EXPECT_EQ(Ask("G" + values), "OK");
  EXPECT_EQ(Ask("g"), values);
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  EXPECT_EQ(s.pc, 0x10000200u);
  EXPECT_EQ(s.z, 1);
  // Register numbers in P and p are hexadecimal: P11 is register 17, the pc; Pf is 15, the stack
  // pointer; P10 is 16, ps.
  EXPECT_EQ(Ask("P0=deadbeef"), "OK");
  EXPECT_EQ(Ask("p0"), "deadbeef");
  EXPECT_EQ(Ask("P11=10000300"), "OK");
  EXPECT_EQ(Ask("p11"), "10000300");
  // Clearing the supervisor bit through ps swaps the stack pointers as the CPU does.
  EXPECT_EQ(Ask("Pf=10001000"), "OK");
  EXPECT_EQ(Ask("P10=00000000"), "OK");
  // Register 15 now shows the user stack pointer, so the value written while in supervisor mode is
  // no longer seen.
  EXPECT_NE(Ask("pf"), "10001000");
}

TEST_F(GdbPackets, BreakpointsAreKeptOncePerAddress) {
  EXPECT_EQ(Ask("Z0,10000100,2"), "OK");
  EXPECT_EQ(Ask("Z0,10000100,2"), "OK");
  EXPECT_EQ(Ask("Z1,10000200,2"), "OK");
  EXPECT_EQ(Ask("Z0,10c00000,2;X1,0"), "OK");  // ROM has memory behind it
  // Four packets leave three entries: the repeated Z0 is answered OK but adds nothing. Z0 and Z1
  // share the one list, and the condition after ';' does not stop the ROM breakpoint from being
  // taken.
  ASSERT_EQ(session.breakpoints.size(), 3u);
  // Nothing is planted while the device is stopped: GDB sees the program's words.
  EXPECT_EQ(Ask("m10000100,2"), "0000");
  EXPECT_EQ(Ask("z0,10000100,2"), "OK");
  EXPECT_EQ(Ask("z1,10000200,2"), "OK");
  ASSERT_EQ(session.breakpoints.size(), 1u);
  EXPECT_EQ(session.breakpoints[0].address, 0x10C00000u);
}

TEST_F(GdbPackets, QueriesAndTheTargetDescription) {
  std::string supported = Ask("qSupported:multiprocess+;swbreak+;xmlRegisters=i386");
  for (const char* item : {"PacketSize=", "qXfer:features:read+", "swbreak+", "QStartNoAckMode+"})
    EXPECT_NE(supported.find(item), std::string::npos) << item;
  EXPECT_EQ(Ask("qAttached"), "1");
  EXPECT_EQ(Ask("qC"), "QC1");
  EXPECT_EQ(Ask("qfThreadInfo"), "m1");
  EXPECT_EQ(Ask("qsThreadInfo"), "l");
  EXPECT_EQ(Ask("vCont?"), "vCont;c;C;s;S");
  EXPECT_FALSE(session.no_ack);
  EXPECT_EQ(Ask("QStartNoAckMode"), "OK");
  EXPECT_TRUE(session.no_ack);

  // Read in small pieces as GDB may, the pieces make up the whole description.
  std::string xml;
  // Each answer starts with 'm' when more follows or 'l' for the last piece, and the rest is text.
  // The offset can advance by a fixed 0x40 only because a piece marked 'm' is full. The assertions
  // on an empty or otherwise marked piece keep the loop from running on.
  for (uint32_t offset = 0;; offset += 0x40) {
    char query[80];
    std::snprintf(query, sizeof query, "qXfer:features:read:target.xml:%x,40", offset);
    std::string piece = Ask(query);
    ASSERT_FALSE(piece.empty());
    xml += piece.substr(1);
    if (piece[0] == 'l') break;
    ASSERT_EQ(piece[0], 'm');
  }
  EXPECT_NE(xml.find("org.gnu.gdb.m68k.core"), std::string::npos);
  for (const char* reg : {"\"d0\"", "\"d7\"", "\"a5\"", "\"fp\"", "\"sp\"", "\"ps\"", "\"pc\""})
    EXPECT_NE(xml.find(reg), std::string::npos) << reg;
  // The g packet carries 18 registers and no floating-point ones, so the description must not list
  // any.
  EXPECT_EQ(xml.find("fp0"), std::string::npos);
  EXPECT_EQ(xml.find("fpcr"), std::string::npos);
  // An offset past the end is answered as a last piece with no text, while an unknown document
  // name gets the empty "not supported" reply.
  EXPECT_EQ(Ask("qXfer:features:read:target.xml:ffff,10"), "l");
  EXPECT_EQ(Ask("qXfer:features:read:other.xml:0,10"), "");
}

TEST_F(GdbPackets, MonitorPassesTheLineAndHexEncodesTheOutput) {
  // 72 20 is "r " and the trailing blank reaches the console unchanged. The output comes back as
  // hex, from 64 30 3a ("d0:") to the newline 0a.
  EXPECT_EQ(Ask("qRcmd,7220"), "64303a2030303030303030300a");
  EXPECT_EQ(monitored, "r ");
  session.monitor = [](const std::string&, const std::function<void(const char*)>&) {};
  // A command that prints nothing must still answer OK, since an empty reply would tell GDB that
  // monitor commands are unsupported.
  EXPECT_EQ(Ask("qRcmd,6e"), "OK");
}

TEST_F(GdbPackets, ResumePacketsAndTheSignalTheyGive) {
  struct Case {
    const char* packet;
    GdbAction action;
    int signal;
  };
  // Signals are hexadecimal, so C0b gives 11. The cases share one session, so "vCont;c" after S04
  // also shows that a resume without a signal clears the earlier one. With several vCont actions,
  // as in "vCont;s:1;c", the first is taken.
  const Case cases[] = {
      {"c", GdbAction::Continue, 0},          {"s", GdbAction::Step, 0},
      {"C0b", GdbAction::Continue, 11},       {"S04", GdbAction::Step, 4},
      {"vCont;c", GdbAction::Continue, 0},    {"vCont;s:1", GdbAction::Step, 0},
      {"vCont;C08:1", GdbAction::Continue, 8}, {"vCont;s:1;c", GdbAction::Step, 0},
      {"k", GdbAction::Kill, 0},              {"D", GdbAction::Detach, 0},
  };
  for (const Case& c : cases) {
    Ask(c.packet, c.action);
    if (c.action == GdbAction::Continue || c.action == GdbAction::Step) {
      EXPECT_EQ(session.resume_signal, c.signal) << c.packet;
    }
  }
  // "c ADDR" resumes elsewhere.
  Ask("c10000400", GdbAction::Continue);
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  EXPECT_EQ(s.pc, 0x10000400u);
}

TEST_F(GdbPackets, StopRepliesSayWhy) {
  // This entry is what separates the first two cases: the same RunBreakpoint state is a trap at a
  // listed address and an illegal instruction anywhere else.
  session.breakpoints.push_back({0x10000100, 0});
  struct Case {
    int32_t state;
    uint32_t pc;
    bool interrupted;
    const char* reply;
  };
  // The number after T is the signal in hex, and the number added to RunException is the 68000
  // exception vector: 2, bus error, gives 0b (SIGSEGV); 5, zero divide, gives 08 (SIGFPE); 4, 10
  // and 11, the illegal and unimplemented instructions, give 04 (SIGILL).
  const Case cases[] = {
      {RunBreakpoint, 0x10000100, false, "T05thread:1;swbreak:;"},
      {RunBreakpoint, 0x10000200, false, "T04thread:1;"},  // the program's own illegal word
      {RunRunning, 0x10000102, false, "T05thread:1;"},     // after a step
      {RunStopped, 0x10000102, true, "T02thread:1;"},
      {RunException + 2, 0x20000000, false, "T0bthread:1;"},
      {RunException + 4, 0x10000100, false, "T04thread:1;"},
      {RunException + 5, 0x10000100, false, "T08thread:1;"},
      {RunException + 10, 0x10000100, false, "T04thread:1;"},
      {RunException + 11, 0x10000100, false, "T04thread:1;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GdbStopReply(session, c.state, c.pc, c.interrupted), c.reply) << c.state;
    // "?" repeats the signal of the last stop reply from the session but not its reason: the first
    // 12 characters are "T05thread:1;", without "swbreak:;".
    EXPECT_EQ(Ask("?"), std::string(c.reply).substr(0, 12)) << c.state;
  }
}

TEST_F(GdbPackets, WatchpointsAndTheirStopReplies) {
  struct Case {
    const char* packet;
    const char* reply;
  };
  // The limits are tested from both sides: a length of 0x10000 is taken and 0x10001 refused;
  // ffff0000 plus 10000 ends exactly at the top of the address space, while fffffff0 plus 20 would
  // pass it. Removing a watch that is already gone is still OK.
  const Case cases[] = {
      {"Z2,10000010,4", "OK"},  {"Z3,10c00000,2", "OK"},  {"Z4,ffff0000,10000", "OK"},
      {"Z2,10000010,4", "OK"},  // again: still one watch
      {"z2,10000010,4", "OK"},  {"z2,10000010,4", "OK"},  // gone, and gone again
      {"Z2,10000010,0", "E01"}, {"Z2,10000010,10001", "E01"}, {"Z3,fffffff0,20", "E01"},
      {"Z2,10000010", "E01"},   {"Z4,zz,2", "E01"},        {"Z2,1,2;x", "E01"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.packet), c.reply) << c.packet;
  // The Z3 and Z4 watches are left; the Z2 watch was removed and the refused packets added none.
  EXPECT_EQ(MemoryWatches().size(), 2u);
  // A watched access ends the run with the kind of its watch and the address it touched.
  const std::pair<WatchAccess, const char*> kinds[] = {
      {WatchWrites, "T05thread:1;watch:10000012;"},
      {WatchReads, "T05thread:1;rwatch:10000012;"},
      {WatchAccesses, "T05thread:1;awatch:10000012;"},
  };
  for (const auto& [access, reply] : kinds) {
    session.watch_hit = true;
    // The watch starts at 10000010 and covers four bytes, but the access is at 10000012, and it is
    // this touched address that the reply must give.
    session.hit = WatchHit{{0x10000010, 4, access, WatchByGdb}, 0x10000012, true};
    EXPECT_EQ(GdbStopReply(session, RunStopped, 0x10000104, false), reply);
    EXPECT_FALSE(session.watch_hit);  // taken by its reply
  }
  // Watches are not held in the session, so they have to be removed by hand or they could outlast
  // this test.
  ClearMemoryWatches(WatchByGdb);
}

TEST_F(GdbPackets, GoingBackIsOfferedOnlyWithAHistoryAndItsEdgesAreSaid) {
  EXPECT_EQ(Ask("qSupported:multiprocess+").find("ReverseStep+"), std::string::npos);
  EXPECT_EQ(Ask("bc"), "");
  session.reverse = true;
  EXPECT_NE(Ask("qSupported:multiprocess+").find(";ReverseStep+;ReverseContinue+"), std::string::npos);
  Ask("bs", GdbAction::ReverseStep);
  Ask("bc", GdbAction::ReverseContinue);
  EXPECT_EQ(Ask("bx"), "");
  session.replay_edge = GdbSession::ReplayEdge::Begin;
  EXPECT_EQ(GdbStopReply(session, RunStopped, 0, false), "T05thread:1;replaylog:begin;");
  session.replay_edge = GdbSession::ReplayEdge::End;
  EXPECT_EQ(GdbStopReply(session, RunRunning, 0, false), "T05thread:1;replaylog:end;");
  EXPECT_EQ(GdbStopReply(session, RunRunning, 0, false), "T05thread:1;");  // said once
  // Every change GDB makes is told to the history's listener.
  int changes = 0;
  session.changed = [&changes] { ++changes; };
  Ask("M10000010,2:1234");
  Ask("P0=00000001");
  // Writing all 18 registers with one packet counts as one change, which is why the total below is
  // 4.
  Ask("G" + std::string(18 * 8, '0'));
  Ask("X10000010,1:a");
  Ask("M10000010,2:zz");  // refused: no change
  EXPECT_EQ(changes, 4);
}

// How "c" and "s" run the device around a system call (TRAP #15 and its selector word) and
// a CPU halted by STOP.
TEST_F(GdbPackets, SystemCallsRunAsOneStepAndGdbsSkipOfThemIsUndone) {
  // At 10000100: TRAP #15, selector A11D; at 10000200: STOP #$2700.
  ASSERT_EQ(Ask("M10000100,6:4e4fa11d4e71"), "OK");
  ASSERT_EQ(Ask("M10000200,4:4e722700"), "OK");
  struct Case {
    const char* name;
    std::vector<std::string> packets;  // sent before the run, in order
    bool step;
    bool into_traps;
    GdbRunPlan::Kind kind;
    uint32_t pc;  // where the run starts
  };
  // The call takes four bytes: the TRAP at 10000100 and its selector at 10000102, so the next
  // instruction is at 10000104. A case's pc is the register after planning, which differs from the
  // last PC written where a skip is undone.
  const Case cases[] = {
      {"step of a call", {"P11=10000100"}, true, false, GdbRunPlan::StepOverCall, 0x10000100},
      {"step into the dispatcher", {"P11=10000100"}, true, true, GdbRunPlan::Step, 0x10000100},
      {"step of another instruction", {"P11=10000104"}, true, false, GdbRunPlan::Step, 0x10000104},
      {"continue from a call", {"P11=10000100"}, false, false, GdbRunPlan::Continue, 0x10000100},
      // GDB's resume from its "permanent breakpoint": PC onto the selector, then continue.
      {"skip then continue",
       {"P11=10000100", "Z0,10000100,2", "P11=10000102"}, false, false, GdbRunPlan::Continue,
       0x10000100},
      // GDB's step from it: PC onto the selector, a breakpoint there, continue.
      {"skip then step",
       {"P11=10000100", "Z0,10000100,2", "P11=10000102", "Z0,10000102,2"}, false, false,
       GdbRunPlan::StepOverCall, 0x10000100},
      {"skip then step into the dispatcher",
       {"P11=10000100", "Z0,10000100,2", "P11=10000102", "Z0,10000102,2"}, false, true,
       GdbRunPlan::Step, 0x10000100},
      {"skip with G", {"P11=10000100", "Z0,10000100,2"}, false, false, GdbRunPlan::Continue,
       0x10000100},
      // Without a breakpoint of GDB on the call, a PC write is the user's and is kept.
      {"user's PC write", {"P11=10000100", "P11=10000102"}, false, false, GdbRunPlan::Continue,
       0x10000102},
      {"skip undone by a later write",
       {"P11=10000100", "Z0,10000100,2", "P11=10000102", "P11=10000104"}, false, false,
       GdbRunPlan::Continue, 0x10000104},
      {"continue from STOP", {"P11=10000200"}, false, false, GdbRunPlan::Continue, 0x10000200},
  };
  for (const Case& c : cases) {
    // A new session drops the breakpoints and any noted skip, but the CPU and memory keep their
    // state, so each case begins by setting the PC itself.
    session = GdbSession{};
    session.step_into_traps = c.into_traps;
    for (const std::string& p : c.packets) ASSERT_EQ(Ask(p), "OK") << c.name << " " << p;
    // This packet cannot stand in the table, because it needs the registers as the earlier packets
    // left them: 17 values are sent back unchanged and only the last, the pc, moves onto the
    // selector.
    if (std::string(c.name) == "skip with G") {
      std::string write_all = "G";
      write_all += Ask("g").substr(0, 17 * 8);
      write_all += "10000102";
      ASSERT_EQ(Ask(write_all), "OK");
    }
    // Planning is not a pure query: it may put the PC back on the TRAP, so the register is read
    // only afterwards.
    GdbRunPlan plan = GdbPlanRun(session, c.step);
    EXPECT_EQ(plan.kind, c.kind) << c.name;
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08x", c.pc);
    EXPECT_EQ(Ask("p11"), pc) << c.name;
    if (plan.kind == GdbRunPlan::StepOverCall) {
      EXPECT_EQ(plan.call_return, 0x10000104u) << c.name;
    }
    // The undoing is for one run only.
    EXPECT_EQ(session.skipped_call, NoAddress) << c.name;
  }
}

TEST_F(GdbPackets, AStepOfACpuHaltedWithEveryInterruptMaskedAnswersAtOnce) {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  // Together with mask 7 this describes a CPU that waits in STOP with no interrupt level open, so
  // a step could not finish and is answered with a notice instead.
  s.stopped = 1;
  s.intmask = 7;
  SetCpuRegisters(&s);
  GdbRunPlan plan = GdbPlanRun(session, true);
  EXPECT_EQ(plan.kind, GdbRunPlan::Halted);
  EXPECT_NE(plan.notice.find("STOP"), std::string::npos);
  EXPECT_EQ(GdbConsoleOutput("hi\n"), "O68690a");
  // A continue waits (an interrupt from GDB ends it); with an interrupt level open a step
  // waits for the interrupt as the CPU does.
  EXPECT_EQ(GdbPlanRun(session, false).kind, GdbRunPlan::Continue);
  // The mask is changed in sr and in intmask alike. The snapshot still has stopped set, so the
  // open interrupt levels alone turn the plan from Halted to Step.
  s.sr = 0x2300;
  s.intmask = 3;
  SetCpuRegisters(&s);
  EXPECT_EQ(GdbPlanRun(session, true).kind, GdbRunPlan::Step);
}

TEST_F(GdbPackets, StepIntoTrapsIsASessionSetting) {
  EXPECT_FALSE(session.step_into_traps);
  // "step-into-traps on", "step-into-traps", "step-into-traps off", "step-into-traps maybe"
  EXPECT_EQ(Ask("qRcmd,737465702d696e746f2d7472617073206f6e"),
            "537465707320656e746572207468652074726170206469737061746368657220617420737973"
            "74656d2063616c6c732e0a");
  EXPECT_TRUE(session.step_into_traps);
  EXPECT_TRUE(monitored.empty());  // not the console's command
  // Without an argument the command prints the setting and leaves it as it is; a plain OK would
  // mean there was no output.
  EXPECT_NE(Ask("qRcmd,737465702d696e746f2d7472617073"), "OK");
  EXPECT_TRUE(session.step_into_traps);
  Ask("qRcmd,737465702d696e746f2d7472617073206f6666");
  EXPECT_FALSE(session.step_into_traps);
  // A wrong argument is answered with error text as normal monitor output, not with E01, and the
  // setting keeps its value. Ten hex digits are the five letters compared.
  std::string error = Ask("qRcmd,737465702d696e746f2d7472617073206d61796265");
  EXPECT_EQ(error.substr(0, 10), "4572726f72");  // "Error"
  EXPECT_FALSE(session.step_into_traps);
}

}  // namespace
