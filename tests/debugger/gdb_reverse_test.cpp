// Watchpoints and going back in time, end to end: gdb-multiarch in batch mode against
// `tandemo --headless --gdb 0` running the stray-pointer program (a table index that runs
// past the table's end once and overwrites the variable after it) and the demo firmware.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>
#include <string>

#include "debugger/gdb_client.h"
#include "temp_dir.h"

namespace {

fs::path StrayProgram(const char* extension) {
  return DebuggerProgram(std::string("stray_pointer") + extension);
}

class GdbReverse : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = GdbTestCannotRun(StrayProgram(".rom"));
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  bool Start(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--gdb", "0", "--debug", "--ram-size", "256",
                                     "--rom", StrayProgram(".rom").string()};
    args.insert(args.end(), more.begin(), more.end());
    return tandemo.Start(args);
  }
  std::map<std::string, std::string> Gdb(const std::string& commands) {
    return RunGdb(tandemo.port(), commands, StrayProgram(".elf").string());
  }
  TempDirectory dir;
  Tandemo tandemo;
};

// Each "==name==" part of gdb's output holds what the commands after that echo printed.
TEST_F(GdbReverse, WatchAndReverseContinueFindTheStrayStore) {
  ASSERT_TRUE(Start()) << tandemo.output();
  auto out = Gdb(
      "echo ==fault==\\n\n"
      "continue\n"
      "watch -l state.guarded\n"
      "echo ==guilty==\\n\n"
      "reverse-continue\n"
      "echo ==n==\\n\n"
      "print n\n"
      "echo ==passes==\\n\n"
      "print passes\n"
      "echo ==pc==\\n\n"
      "print/x $pc\n"
      "echo ==forward==\\n\n"
      "continue\n"
      "kill\n");
  // The program finds the damage some passes after the stray store.
  EXPECT_NE(out["fault"].find("SIGILL"), std::string::npos) << out["all"];
  // Going back stops on the store itself, in record(), with the index past the table; GDB
  // shows the value before the store as the new one, going backwards.
  EXPECT_NE(out["guilty"].find("state.records[n] = value"), std::string::npos) << out["all"];
  EXPECT_NE(out["guilty"].find("New value = 1611526157"), std::string::npos) << out["all"];
  EXPECT_EQ(Printed(out["n"]), "4") << out["all"];
  EXPECT_EQ(Printed(out["passes"]), "150000") << out["all"];
  EXPECT_EQ(Printed(out["pc"]), "0x10c00120") << out["all"];  // the MOVE.W that writes it
  // Forward again, the watchpoint sees the same store.
  EXPECT_NE(out["forward"].find("Old value = 1611526157"), std::string::npos) << out["all"];
  EXPECT_NE(out["forward"].find("New value = 1240526861"), std::string::npos) << out["all"];
}

TEST_F(GdbReverse, StepsBackRestoreRegistersAndTheStartAndPresentAreReported) {
  ASSERT_TRUE(Start()) << tandemo.output();
  auto out = Gdb(
      "break next_slot\n"
      "continue\n"
      "continue\n"
      "stepi\n"
      "stepi\n"
      "echo ==before==\\n\n"
      "info registers\n"
      "stepi\n"
      "echo ==stepped==\\n\n"
      "info registers\n"
      "reverse-stepi\n"
      "echo ==after==\\n\n"
      "info registers\n"
      "echo ==back==\\n\n"
      "reverse-continue\n"
      "delete\n"
      "echo ==begin==\\n\n"
      "reverse-continue\n"
      "print/x $pc\n"
      "echo ==end==\\n\n"
      "continue\n"
      "echo ==present==\\n\n"
      "info registers\n"
      "kill\n");
  EXPECT_NE(Registers(out["before"]).find("pc "), std::string::npos) << out["all"];
  EXPECT_NE(Registers(out["before"]), Registers(out["stepped"])) << out["all"];
  EXPECT_EQ(Registers(out["before"]), Registers(out["after"])) << out["all"];  // as they were
  // Back to the breakpoint hit before the present: next_slot's entry.
  EXPECT_NE(out["back"].find("Breakpoint 1, next_slot"), std::string::npos) << out["all"];
  // With nothing to stop at, back to where the history starts: the reset vector's PC.
  EXPECT_NE(out["begin"].find("No more reverse-execution history"), std::string::npos)
      << out["all"];
  EXPECT_EQ(Printed(out["begin"]), "0x10c00100") << out["all"];
  // Forward from there, the replay ends at the present (the last step made) with every
  // register as it was.
  EXPECT_NE(out["end"].find("No more reverse-execution history"), std::string::npos) << out["all"];
  EXPECT_EQ(Registers(out["present"]), Registers(out["stepped"])) << out["all"];
}

TEST_F(GdbReverse, TheRunComesBackBitForBitAndAChangeInThePastCutsTheHistory) {
  ASSERT_TRUE(Start()) << tandemo.output();
  auto out = Gdb(
      "continue\n"
      "dump binary memory present.bin 0x10000000 0x10040000\n"
      "echo ==history==\\n\n"
      "monitor history\n"
      "echo ==seek==\\n\n"
      "monitor seek 100\n"
      "echo ==replay==\\n\n"
      "continue\n"
      "dump binary memory again.bin 0x10000000 0x10040000\n"
      "echo ==change==\\n\n"
      "monitor seek 5000\n"
      "set var passes = 7\n"
      "monitor history\n"
      "kill\n");
  EXPECT_NE(out["history"].find("History: instructions 0 to "), std::string::npos) << out["all"];
  EXPECT_NE(out["seek"].find("Now at instruction 100,"), std::string::npos) << out["all"];
  EXPECT_NE(out["replay"].find("No more reverse-execution history"), std::string::npos)
      << out["all"];
  std::ifstream a("present.bin", std::ios::binary), b("again.bin", std::ios::binary);
  std::string ram_a((std::istreambuf_iterator<char>(a)), {}), ram_b((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(ram_a.size(), 256u * 1024) << out["all"];
  EXPECT_TRUE(ram_a == ram_b) << "the RAM differs after going back and forward again";
  // Writing a variable in the past discards what came after, and GDB is told.
  EXPECT_NE(out["change"].find("history after instruction 5000 is discarded"), std::string::npos)
      << out["all"];
  EXPECT_NE(out["change"].find("History: instructions 0 to 5000 "), std::string::npos)
      << out["all"];
}

TEST_F(GdbReverse, WithoutHistoryWatchpointsStillWorkAndGoingBackIsRefused) {
  ASSERT_TRUE(Start({"--no-history"})) << tandemo.output();
  auto out = Gdb(
      "echo ==watch==\\n\n"
      "watch -l state.guarded\n"
      "continue\n"
      "echo ==back==\\n\n"
      "reverse-stepi\n");
  // The first write of the variable.
  EXPECT_NE(out["watch"].find("Hardware watchpoint 1: -location state.guarded"), std::string::npos)
      << out["all"];
  EXPECT_NE(out["watch"].find("New value = 1611526157"), std::string::npos) << out["all"];
  EXPECT_NE(out["back"].find("Target remote does not support this command"), std::string::npos)
      << out["all"];
}


// A step back from the instruction after a system call takes the call back as one
// instruction only when the call's return led there: not after a jump there, and for the
// outer call, not to the TRAP of a call made again from inside it (deeper in the stack).
// A breakpoint the call passes stops the step back, as it stops the step forward.
TEST_F(GdbReverse, AStepBackOverASystemCallFindsTheCallThatReturnedThere) {
  const fs::path program = DebuggerProgram("system_call_paths");
  if (!fs::exists(program.string() + ".rom"))
    GTEST_SKIP() << "no m68k tools: the program is not built";
  ASSERT_TRUE(tandemo.Start({"--headless", "--gdb", "0", "--debug", "--ram-size", "256", "--rom",
                             program.string() + ".rom"}))
      << tandemo.output();
  auto out = RunGdb(tandemo.port(),
                    "break after\n"
                    "continue\n"
                    "echo ==jump==\\n\n"
                    "reverse-stepi\n"
                    "print $pc == &jump\n"
                    "continue\n"
                    "continue\n"
                    "echo ==nested==\\n\n"
                    "set $nested_sp = $sp\n"
                    "reverse-stepi\n"
                    "print $pc == &call && $sp == $nested_sp\n"
                    "continue\n"
                    "continue\n"
                    "set $outer_sp = $sp\n"
                    "echo ==callback==\\n\n"
                    "reverse-stepi\n"
                    "print $pc == &after && $sp == $nested_sp && $outer_sp > $nested_sp\n"
                    "continue\n"
                    "delete\n"
                    "echo ==outer==\\n\n"
                    "reverse-stepi\n"
                    "print $pc == &call && $sp == $outer_sp\n"
                    "kill\n",
                    program.string() + ".elf");
  EXPECT_EQ(Printed(out["jump"]), "1") << out["all"];
  EXPECT_EQ(Printed(out["nested"]), "1") << out["all"];
  EXPECT_TRUE(out["callback"].find("Breakpoint 1, after ()") != std::string::npos) << out["all"];
  EXPECT_EQ(Printed(out["callback"]), "1") << out["all"];
  EXPECT_EQ(Printed(out["outer"]), "1") << out["all"];
}


// Typed text reaches the device as recorded input: back before it and forward again, the
// device has taken it the same way, to the last byte of its RAM.
TEST(GdbReverseInput, TypedTextIsReplayedExactly) {
  const fs::path rom = FirmwareFile("demo.rom");
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  if (!fs::exists(rom)) GTEST_SKIP() << "the demo firmware is not built (no m68k tools)";
  TempDirectory dir;
  Tandemo tandemo;
  ASSERT_TRUE(tandemo.Start({"--headless", "--gdb", "0", "--ram-size", "256", "--rom", rom.string(),
                             "--type", "Hello, past"}))
      << tandemo.output();
  int fd = Connect(tandemo.port());
  ASSERT_GE(fd, 0);
  SendText(fd, "+");
  Answer(fd, "QStartNoAckMode");
  // Running for a while: the firmware boots and the text is typed into it.
  SendText(fd, Frame("c"));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  SendText(fd, "\x03");
  ReceiveUntil(fd, "#");
  const std::string present = ReadRam(fd, 256 * 1024);
  const std::string registers = Answer(fd, "g");
  // The history starts where the client attached.
  const std::string history = Unhex(Answer(fd, "qRcmd," + Hex("history")));
  const size_t start = history.find("instructions ");
  ASSERT_NE(start, std::string::npos) << history;
  const uint64_t first = std::stoull(history.substr(start + 13));
  EXPECT_EQ(Unhex(Answer(fd, "qRcmd," + Hex("seek " + std::to_string(first + 1000)))).substr(0, 6),
            "Now at")
      << history;
  EXPECT_FALSE(ReadRam(fd, 256 * 1024) == present) << "the RAM did not change since then";
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;replaylog:end;");
  EXPECT_EQ(Answer(fd, "g"), registers);
  EXPECT_TRUE(ReadRam(fd, 256 * 1024) == present) << "the replay differs from the run";
  SendText(fd, Frame("k"));
  ::close(fd);
  EXPECT_EQ(tandemo.Wait(), 0);
}

// Input a script still has to give once the present is reached again reaches the device
// all the same when the replay comes to the present by loading a change made there (a
// register written from GDB).
TEST(GdbReverseInput, InputStillToComeSurvivesAReplayToAChangedPresent) {
  const fs::path rom = FirmwareFile("demo.rom");
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  if (!fs::exists(rom)) GTEST_SKIP() << "the demo firmware is not built (no m68k tools)";
  const uint32_t typed = FirmwareSymbol("Typed"), event_get = FirmwareSymbol("EventGet");
  ASSERT_TRUE(typed && event_get) << "the firmware's symbols are not found";
  char at[32];
  std::snprintf(at, sizeof at, "%x", typed);
  const std::string read_typed = std::string("m") + at + ",1";
  std::snprintf(at, sizeof at, "%x", event_get);
  const std::string breakpoint = std::string(",") + at + ",2";
  TempDirectory dir;
  std::ofstream("keys.txt") << "82900000 key 65\n";  // "A", 5 s into the run
  Tandemo tandemo;
  ASSERT_TRUE(tandemo.Start({"--headless", "--gdb", "0", "--debug", "--ram-size", "256", "--rom",
                             rom.string(), "--replay", "keys.txt"}))
      << tandemo.output();
  int fd = Connect(tandemo.port());
  ASSERT_GE(fd, 0);
  SendText(fd, "+");
  Answer(fd, "QStartNoAckMode");
  const std::string history = Monitor(fd, "history");
  const size_t start = history.find("instructions ");
  ASSERT_NE(start, std::string::npos) << history;
  // The present: the firmware's first wait for an event, long before the key.
  ASSERT_EQ(Answer(fd, "Z0" + breakpoint), "OK");
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;swbreak:;");
  ASSERT_EQ(Answer(fd, "z0" + breakpoint), "OK");
  EXPECT_EQ(Answer(fd, read_typed), "00");
  const std::string d0 = Answer(fd, "p0");
  ASSERT_EQ(Answer(fd, "P0=" + d0), "OK");
  const std::string present = ReadRam(fd, 256 * 1024);
  const std::string registers = Answer(fd, "g");
  // Back to the start and forward to the present: the same machine.
  EXPECT_EQ(Monitor(fd, "seek " + std::to_string(std::stoull(history.substr(start + 13)))).substr(0, 6),
            "Now at");
  ASSERT_EQ(Answer(fd, "c"), "T05thread:1;replaylog:end;") << (tandemo.ReadRest(), tandemo.output());
  EXPECT_EQ(Answer(fd, "g"), registers);
  EXPECT_TRUE(ReadRam(fd, 256 * 1024) == present) << "the replay differs from the run";
  // Live again, the script's key comes.
  SendText(fd, Frame("c"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  SendText(fd, "\x03");
  EXPECT_EQ(NextReply(fd), "T02thread:1;");
  EXPECT_EQ(Answer(fd, read_typed), "41") << "the script's key was lost";
  SendText(fd, Frame("k"));
  ::close(fd);
  EXPECT_EQ(tandemo.Wait(), 0);
}


// ---- Bytes on the serial link as recorded input: the serial-reader program keeps every byte
// its UART receives, and a checksum of when each came, in RAM.

fs::path ReaderProgram(const char* extension) {
  return DebuggerProgram(std::string("serial_reader") + extension);
}

// A variable's address in a program, from its symbol table (0 when it is not there).
uint32_t SymbolAddress(const std::string& name, const fs::path& elf = ReaderProgram(".elf")) {
  ProgramResult r = RunCommand("m68k-linux-gnu-nm " + elf.string());
  std::smatch m;
  if (!std::regex_search(r.output, m, std::regex("([0-9a-fA-F]+) [bBdD] " + name + "\n"))) return 0;
  return uint32_t(std::stoul(m[1], nullptr, 16));
}

// A big-endian long of the device's memory.
uint32_t ReadLong(int fd, uint32_t address) {
  char packet[32];
  std::snprintf(packet, sizeof packet, "m%x,4", address);
  return uint32_t(std::stoul(Answer(fd, packet), nullptr, 16));
}

// The serial link's other end: a listening socket on 127.0.0.1 that Tandemo connects to.
class SerialPeer {
 public:
  SerialPeer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_fd_, 1) == 0 &&
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SerialPeer() {
    if (fd_ >= 0) ::close(fd_);
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  int port() const { return port_; }
  bool Accept() {
    pollfd p = {listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    fd_ = ::accept(listen_fd_, nullptr, nullptr);
    return fd_ >= 0;
  }
  void Send(const std::string& bytes) { SendText(fd_, bytes); }
  // What the device has sent so far.
  std::string Take() {
    std::string got;
    char buffer[256];
    for (;;) {
      pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) return got;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return got;
      got.append(buffer, size_t(n));
    }
  }

 private:
  int listen_fd_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

class GdbReverseSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
    if (!fs::exists(ReaderProgram(".rom"))) GTEST_SKIP() << "no m68k tools: the program is not built";
    count_at = SymbolAddress("count");
    checksum_at = SymbolAddress("checksum");
    received_at = SymbolAddress("received");
    ASSERT_TRUE(count_at && checksum_at && received_at) << "no symbols in the program";
    Start(ReaderProgram(".rom"), {"--debug"});
  }
  // Tandemo on the ROM with its serial link connected to the peer, and a client attached.
  void Start(const fs::path& rom, std::vector<std::string> more) {
    ASSERT_NE(peer.port(), 0);
    std::vector<std::string> args = {"--headless", "--gdb", "0", "--ram-size", "256", "--rom",
                                     rom.string(), "--serial",
                                     "tcp:127.0.0.1:" + std::to_string(peer.port())};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(tandemo.Start(args)) << tandemo.output();
    ASSERT_TRUE(peer.Accept()) << tandemo.output();
    fd = Connect(tandemo.port());
    ASSERT_GE(fd, 0);
    SendText(fd, "+");
    Answer(fd, "QStartNoAckMode");
  }
  void TearDown() override {
    if (fd < 0) return;
    SendText(fd, Frame("k"));
    ::close(fd);
    EXPECT_EQ(tandemo.Wait(), 0);
  }
  // Runs live for a while, with `bytes` sent on the link after the first 200 ms.
  void RunSending(const std::string& bytes, int lead_ms = 200) {
    SendText(fd, Frame("c"));
    std::this_thread::sleep_for(std::chrono::milliseconds(lead_ms));
    if (!bytes.empty()) peer.Send(bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SendText(fd, "\x03");
    ReceiveUntil(fd, "#");
  }
  // The bytes the program has kept.
  std::string Received() {
    char packet[32];
    std::snprintf(packet, sizeof packet, "m%x,%x", received_at, ReadLong(fd, count_at));
    return Unhex(Answer(fd, packet));
  }
  uint64_t FirstInstruction() {
    const std::string history = Unhex(Answer(fd, "qRcmd," + Hex("history")));
    const size_t start = history.find("instructions ");
    return start == std::string::npos ? 0 : std::stoull(history.substr(start + 13));
  }
  std::string Seek(uint64_t point) {
    return Unhex(Answer(fd, "qRcmd," + Hex("seek " + std::to_string(point))));
  }

  TempDirectory dir;
  SerialPeer peer;
  Tandemo tandemo;
  int fd = -1;
  uint32_t count_at = 0, checksum_at = 0, received_at = 0;
};

// Back before the bytes and forward again, the device takes each byte at the same
// instruction: RAM and registers come back bit for bit. Bytes sent while in the past wait
// until the present is reached, and then arrive live, in order.
TEST_F(GdbReverseSerial, BytesAreReplayedExactlyAndBytesSentInThePastWaitForThePresent) {
  RunSending("Hello, ");
  RunSending("serial past");
  ASSERT_EQ(Received(), "Hello, serial past");
  const std::string present = ReadRam(fd, 256 * 1024);
  const std::string registers = Answer(fd, "g");
  const uint32_t checksum = ReadLong(fd, checksum_at);

  EXPECT_EQ(Seek(FirstInstruction() + 1000).substr(0, 6), "Now at");
  EXPECT_EQ(ReadLong(fd, count_at), 0u);
  peer.Send("!?");  // arrives while the device is in the past
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;replaylog:end;");
  EXPECT_EQ(ReadLong(fd, checksum_at), checksum);
  EXPECT_EQ(Answer(fd, "g"), registers);
  EXPECT_TRUE(ReadRam(fd, 256 * 1024) == present) << "the replay differs from the run";

  // Live again: the bytes sent in the past come now, after the others.
  RunSending("");
  EXPECT_EQ(Received(), "Hello, serial past!?");
}

// Going back into the bytes and changing the machine there discards the bytes logged after
// that point with the rest of the history: they do not arrive a second time.
TEST_F(GdbReverseSerial, AChangeInThePastDiscardsTheLaterBytes) {
  RunSending("one");
  const std::string after_one = Unhex(Answer(fd, "qRcmd," + Hex("history")));
  const size_t to = after_one.find(" to ");
  ASSERT_NE(to, std::string::npos) << after_one;
  const uint64_t middle = std::stoull(after_one.substr(to + 4));
  RunSending("two");
  ASSERT_EQ(Received(), "onetwo");
  EXPECT_EQ(Seek(middle).substr(0, 6), "Now at");
  EXPECT_EQ(Received(), "one");
  // A register written in the past.
  const std::string notice = Answer(fd, "P0=00000007");
  EXPECT_EQ(notice, "OK");
  const std::string history = Unhex(Answer(fd, "qRcmd," + Hex("history")));
  EXPECT_NE(history.find("discarded"), std::string::npos) << history;
  RunSending("");
  EXPECT_EQ(Received(), "one");
}


// The demo firmware takes bytes in its UART interrupt, waking from its STOP sleep, and echoes
// each one: in either timing, going back and forward again ends bit for bit where the run
// was, and the replay does not send the echoes a second time.
class GdbReverseSerialFirmware : public GdbReverseSerial,
                                 public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
    if (!fs::exists(FirmwareFile("demo.rom"))) GTEST_SKIP() << "the demo firmware is not built";
    count_at = SymbolAddress("SerialReceived", FirmwareFile("demo.elf"));
    received_at = SymbolAddress("SerialRing", FirmwareFile("demo.elf"));
    ASSERT_TRUE(count_at && received_at) << "no symbols in the firmware";
    Start(FirmwareFile("demo.rom"), {"--timing", GetParam()});
  }
  uint32_t Count() {
    char packet[32];
    std::snprintf(packet, sizeof packet, "m%x,2", count_at);
    return uint32_t(std::stoul(Answer(fd, packet), nullptr, 16));
  }
};

TEST_P(GdbReverseSerialFirmware, BytesTakenWhileAsleepAreReplayedExactly) {
  RunSending("", 2500);  // the firmware boots
  const uint64_t first = FirstInstruction();
  RunSending("abc", 300);
  RunSending("defg", 300);
  EXPECT_EQ(Count(), 7u);
  EXPECT_EQ(peer.Take(), "abcdefg");
  const std::string present = ReadRam(fd, 256 * 1024);
  const std::string registers = Answer(fd, "g");

  EXPECT_EQ(Seek(first + 1000).substr(0, 6), "Now at");
  EXPECT_EQ(Count(), 0u);
  peer.Send("xy");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;replaylog:end;");
  EXPECT_EQ(Answer(fd, "g"), registers);
  EXPECT_TRUE(ReadRam(fd, 256 * 1024) == present) << "the replay differs from the run";
  EXPECT_EQ(peer.Take(), "");

  RunSending("", 300);
  EXPECT_EQ(Count(), 9u);
  EXPECT_EQ(peer.Take(), "xy");
}

INSTANTIATE_TEST_SUITE_P(Timings, GdbReverseSerialFirmware, ::testing::Values("chip", "classic"));

}  // namespace
