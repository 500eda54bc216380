// The GDB server end to end: the real gdb-multiarch in batch mode, and a raw socket for
// what GDB itself never sends, against `tandemo --headless --gdb 0` on the demo firmware.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/gdb_client.h"
#include "eventually.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What the console prints for one command line, from a separate `--headless --debug`: the
// text between the first prompt and the next.
std::string ConsoleOutput(const std::string& line) {
  ProgramResult r = RunCommand("printf '%s\\n' '" + line + "' | " + TandemoPath() +
                               " --headless --debug --ram-size 64 --rom " +
                               FirmwareFile("demo.rom").string() + " 2>/dev/null");
  size_t first = r.output.find('>');
  if (first == std::string::npos) return "";
  size_t end = r.output.find('>', first + 1);
  return r.output.substr(first + 1, end == std::string::npos ? end : end - first - 1);
}

// The line of the firmware source holding `text` (1-based), 0 when it is not there.
int SourceLine(const char* file, const std::string& text) {
  std::ifstream in(fs::path(TANDEMO_SOURCE_DIR) / "firmware" / file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.find(text) != std::string::npos) return n;
  }
  return 0;
}

uint32_t Hex(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 16)); }

class GdbServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
    if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("demo.elf")))
      GTEST_SKIP() << "the demo firmware is not built (no m68k tools)";
  }
  bool StartDemo(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--gdb", "0", "--ram-size", "256", "--rom",
                                     FirmwareFile("demo.rom").string()};
    args.insert(args.end(), more.begin(), more.end());
    return tandemo.Start(args);
  }
  TempDirectory dir;
  Tandemo tandemo;
};

TEST_F(GdbServer, GdbDebugsTheDemoFirmwareBySourceLines) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch is not installed";
  ASSERT_TRUE(StartDemo()) << tandemo.output();
  const int call_line = SourceLine("home.c", "DrawTextLine(0, row, line, 0);");
  ASSERT_GT(call_line, 0);
  auto gdb = RunGdb(tandemo.port(),
                    "break Labelled\n"
                    "continue\n"
                    "echo ==bt==\\n\nbt\n"
                    "echo ==registers==\\n\ninfo registers\n"
                    "echo ==console==\\n\nmonitor r\n"
                    "echo ==print==\\n\np Ticks\n"
                    "echo ==bytes==\\n\nx/8xb &Ticks\n"
                    "echo ==dump==\\n\neval \"monitor db $%x l8\", &Ticks\n"
                    "delete\n"
                    "break home.c:" + std::to_string(call_line) + "\n"
                    "continue\n"
                    "echo ==step==\\n\nstep\n"
                    "echo ==next==\\n\nnext\nnext\n"
                    "echo ==frame==\\n\nframe\n"
                    "echo ==ln==\\n\nmonitor ln 10c0c2be\n"
                    "delete\n"
                    "echo ==detach==\\n\ndetach\n");
  const std::string all = gdb["all"];
  // The breakpoint on a C function is hit, and the backtrace names its callers.
  EXPECT_NE(all.find("Breakpoint 1, "), std::string::npos) << all;
  EXPECT_NE(gdb["start"].find("Breakpoint 1 at 0x"), std::string::npos) << all;
  EXPECT_NE(gdb["bt"].find("Labelled"), std::string::npos) << all;
  EXPECT_NE(gdb["bt"].find("HomeMain"), std::string::npos) << all;
  EXPECT_NE(gdb["bt"].find("#2 "), std::string::npos) << all;
  EXPECT_EQ(gdb["bt"].find("corrupt stack"), std::string::npos) << all;

  // "info registers" against the console's "r" at the same stop.
  std::map<std::string, uint32_t> g;
  std::regex gdb_register(R"(^(\w+)\s+0x([0-9a-f]+))");
  std::istringstream registers(gdb["registers"]);
  for (std::string line; std::getline(registers, line);) {
    std::smatch m;
    if (std::regex_search(line, m, gdb_register)) g[m[1]] = Hex(m[2]);
  }
  std::map<std::string, uint32_t> c;
  const std::string console = gdb["console"];
  std::regex console_register(R"(([ad][0-7]): ([0-9a-f]{8}))");
  for (std::sregex_iterator i(console.begin(), console.end(), console_register), e; i != e; ++i)
    c[(*i)[1]] = Hex((*i)[2]);
  ASSERT_EQ(c.size(), 16u) << console;
  ASSERT_EQ(g.size(), 18u) << gdb["registers"];
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(g["d" + std::to_string(i)], c["d" + std::to_string(i)]) << "d" << i;
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(g["a" + std::to_string(i)], c["a" + std::to_string(i)]) << "a" << i;
  EXPECT_EQ(g["fp"], c["a6"]);
  EXPECT_EQ(g["sp"], c["a7"]);
  const uint32_t ps = g["ps"];
  std::smatch flags;
  ASSERT_TRUE(std::regex_search(console, flags,
                                std::regex(R"(T=(\d) S=(\d) X=(\d) N=(\d) Z=(\d) V=(\d) C=(\d) IMASK=(\d))")))
      << console;
  const int bit[] = {15, 13, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ((ps >> bit[i]) & 1, uint32_t(std::stoi(flags[i + 1]))) << i;
  EXPECT_EQ((ps >> 8) & 7, uint32_t(std::stoi(flags[8])));
  char pc_text[16];
  std::snprintf(pc_text, sizeof pc_text, "%08x", g["pc"]);
  EXPECT_NE(console.find(pc_text), std::string::npos) << pc_text << "\n" << console;

  // "p" and "x/8xb" of a global against the device's memory as the console dumps it.
  std::smatch value;
  ASSERT_TRUE(std::regex_search(gdb["print"], value, std::regex(R"(\$\d+ = (\d+))"))) << all;
  const uint32_t ticks = uint32_t(std::stoul(value[1]));
  std::vector<uint32_t> gdb_bytes;
  const std::string bytes = gdb["bytes"];
  const std::regex byte_item(R"(\t0x([0-9a-f]{2}))");
  for (std::sregex_iterator i(bytes.begin(), bytes.end(), byte_item), e; i != e; ++i)
    gdb_bytes.push_back(Hex((*i)[1]));
  ASSERT_EQ(gdb_bytes.size(), 8u) << bytes;
  EXPECT_EQ(gdb_bytes[0] << 24 | gdb_bytes[1] << 16 | gdb_bytes[2] << 8 | gdb_bytes[3], ticks);
  std::smatch dump;
  ASSERT_TRUE(std::regex_search(gdb["dump"], dump, std::regex(R"([0-9a-f]{8}: ((?:[0-9a-f]{2} ){8}))")))
      << gdb["dump"];
  std::istringstream dumped(dump[1].str());
  for (uint32_t b : gdb_bytes) {
    std::string item;
    dumped >> item;
    EXPECT_EQ(Hex(item), b);
  }

  // "step" enters the called function; "next" moves on by source lines.
  EXPECT_NE(gdb["step"].find("DrawTextLine ("), std::string::npos) << all;
  std::regex source_line(R"((^|\n)(\d+)\t)");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_search(gdb["step"], first, source_line)) << all;
  ASSERT_TRUE(std::regex_search(gdb["next"], second, source_line)) << all;
  EXPECT_NE(first[2], second[2]) << all;
  EXPECT_NE(gdb["frame"].find("DrawTextLine"), std::string::npos) << all;
  EXPECT_NE(gdb["frame"].find("screen.c"), std::string::npos) << all;

  // "monitor ln" prints exactly what the console prints.
  std::string ln = gdb["ln"];
  std::string console_ln = ConsoleOutput("ln 10c0c2be");
  ASSERT_FALSE(console_ln.empty());
  EXPECT_EQ(ln, console_ln) << all;

  // Detached, the device runs on: its tick count grows, as a later client sees.
  EXPECT_NE(gdb["detach"].find("detached"), std::string::npos) << all;
  uint32_t later = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        auto again = RunGdb(tandemo.port(), "echo ==print==\\n\np Ticks\ndetach\n");
        std::smatch v;
        if (!std::regex_search(again["print"], v, std::regex(R"(\$\d+ = (\d+))"))) return false;
        later = uint32_t(std::stoul(v[1]));
        return later > ticks;
      },
      120))
      << ticks << " then " << later;
  EXPECT_TRUE(tandemo.Running());
}

TEST_F(GdbServer, SetVarChangesWhatTheFirmwareShowsAndKillEndsTandemo) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch is not installed";
  ASSERT_TRUE(StartDemo({"--debug"})) << tandemo.output();
  // With --debug the device waits at the reset vector for the client.
  auto gdb = RunGdb(tandemo.port(),
                    "echo ==pc==\\n\np/x $pc\n"
                    "break HomeMain\n"
                    "continue\n"
                    "set var HotSyncPresses = 7\n"
                    "break ShowHotSync\n"
                    "continue\n"
                    "echo ==shown==\\n\np presses\np ShownHotSync\n"
                    "echo ==kill==\\n\nkill\n");
  std::ifstream rom(FirmwareFile("demo.rom"), std::ios::binary);
  unsigned char vectors[8] = {};
  rom.read(reinterpret_cast<char*>(vectors), 8);
  char reset[16];
  std::snprintf(reset, sizeof reset, "0x%x",
                unsigned(vectors[4] << 24 | vectors[5] << 16 | vectors[6] << 8 | vectors[7]));
  EXPECT_NE(gdb["pc"].find(reset), std::string::npos) << reset << "\n" << gdb["all"];
  EXPECT_NE(gdb["shown"].find("= 7\n$"), std::string::npos) << gdb["all"];
  EXPECT_NE(gdb["shown"].rfind("= 7"), gdb["shown"].find("= 7")) << gdb["all"];
  EXPECT_EQ(tandemo.Wait(), 0) << tandemo.output();
  EXPECT_EQ(fs::file_size("pilot256.ram"), 256u * 1024);
}

TEST_F(GdbServer, BadInputSecondClientsInterruptsAndVanishingClients) {
  ASSERT_TRUE(StartDemo()) << tandemo.output();
  int a = Connect(tandemo.port());
  ASSERT_GE(a, 0);
  SendText(a, Frame("?"));
  EXPECT_NE(ReceiveUntil(a, "#").find("$T02thread:1;#"), std::string::npos);  // stopped on attach

  // A second client is refused while one is attached.
  int b = Connect(tandemo.port());
  if (b >= 0) {
    bool closed = false;
    std::string refused = ReceiveUntil(b, "never", &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(refused.find("$T"), std::string::npos);
    ::close(b);
  }

  // A bad checksum is answered with a NAK; garbage, an oversized packet and unknown
  // packets never stop the session.
  SendText(a, "+$g#00");
  EXPECT_NE(ReceiveUntil(a, "-").find('-'), std::string::npos);
  SendText(a, std::string("\xff\x00garbage}}}", 12) + Frame(std::string(0x5000, 'm')));
  EXPECT_NE(ReceiveUntil(a, "$E01#a6").find("$E01#a6"), std::string::npos);
  SendText(a, "+" + Frame("vUnknownThing;1"));
  EXPECT_NE(ReceiveUntil(a, "$#00").find("$#00"), std::string::npos);
  SendText(a, "+" + Frame("m" + std::string(40, 'f') + ",4"));
  EXPECT_NE(ReceiveUntil(a, "$E01#a6").find("$E01#a6"), std::string::npos);

  // No acknowledgements from here; a run ended by the interrupt byte stops with SIGINT.
  SendText(a, "+" + Frame("QStartNoAckMode"));
  EXPECT_NE(ReceiveUntil(a, "$OK#9a").find("$OK#9a"), std::string::npos);
  SendText(a, "+" + Frame("vCont;c"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets it run; not a check
  SendText(a, "\x03");
  EXPECT_NE(ReceiveUntil(a, "#").find("$T02thread:1;#"), std::string::npos);
  SendText(a, Frame("s"));
  EXPECT_NE(ReceiveUntil(a, "#").find("$T05thread:1;#"), std::string::npos);

  // A client that vanishes is a detach: the server listens again and the next client is
  // served (the device was running in between).
  ::close(a);
  int c = -1;
  std::string answer;
  EXPECT_TRUE(Eventually(
      [&] {
        if (c >= 0) ::close(c);
        c = Connect(tandemo.port());
        if (c < 0) return false;
        SendText(c, Frame("?"));
        answer = ReceiveUntil(c, "#");
        return answer.find("$T02thread:1;#") != std::string::npos;
      },
      60))
      << answer;
  SendText(c, "+" + Frame("k"));
  EXPECT_EQ(tandemo.Wait(), 0) << tandemo.output();
  ::close(c);
}

// Faults stop the device as signals with the PC on the faulting instruction.
TEST(GdbServerFaults, FaultsAreSignalsAtTheFaultingInstruction) {
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
  std::vector<uint8_t> rom(524288, 0);
  auto put = [&rom](uint32_t address, std::initializer_list<uint16_t> words) {
    size_t at = address - 0x10C00000;
    for (uint16_t w : words) {
      rom[at++] = uint8_t(w >> 8);
      rom[at++] = uint8_t(w & 0xFF);
    }
  };
  put(0x10C00000, {0x1000, 0x1000, 0x10C0, 0x0008});  // stack, reset PC
  put(0x10C00008, {0x4AFB});                           // an illegal opcode
  put(0x10C00010, {0x4AFC});                           // ILLEGAL, the breakpoint word
  put(0x10C00020, {0x4EF9, 0x2000, 0x0000});           // jmp $20000000 (no memory there)
  put(0x10C00030, {0xA123});                           // line A, no handler
  WriteFile("fault.rom", rom);
  Tandemo tandemo;
  ASSERT_TRUE(tandemo.Start({"--headless", "--debug", "--gdb", "0", "--ram-size", "64", "--rom",
                             "fault.rom"}))
      << tandemo.output();
  int fd = Connect(tandemo.port());
  ASSERT_GE(fd, 0);
  SendText(fd, "+" + Frame("QStartNoAckMode"));
  ReceiveUntil(fd, "$OK#9a");
  struct Case {
    const char* start;  // the PC to run from ("" : where it is)
    const char* reply;
    const char* pc;
  };
  const Case cases[] = {
      {"", "$T04thread:1;", "10c00008"},          // illegal instruction: SIGILL
      {"10c00010", "$T04thread:1;", "10c00010"},  // the program's own ILLEGAL word too
      {"10c00020", "$T0bthread:1;", "20000000"},  // code where no memory is: SIGSEGV
      {"10c00030", "$T04thread:1;", "10c00030"},  // line A without a handler: SIGILL
  };
  for (const Case& c : cases) {
    if (*c.start) {
      SendText(fd, Frame(std::string("P11=") + c.start));
      EXPECT_NE(ReceiveUntil(fd, "#").find("$OK#"), std::string::npos);
    }
    SendText(fd, Frame("c"));
    std::string stop = ReceiveUntil(fd, "#");
    EXPECT_NE(stop.find(c.reply), std::string::npos) << c.reply << " " << stop;
    SendText(fd, Frame("p11"));
    std::string pc = ReceiveUntil(fd, "#");
    EXPECT_NE(pc.find(std::string("$") + c.pc + "#"), std::string::npos) << c.pc << " " << pc;
  }
  // Continuing with the signal gives the exception to the device: it does not stop on
  // the same instruction again, and runs until interrupted.
  SendText(fd, Frame("P11=10c00030"));
  ReceiveUntil(fd, "#");
  SendText(fd, Frame("C04"));
  std::string reply = ReceiveUntil(fd, "#", nullptr, 2);  // a stop here would be at once
  if (reply.empty()) {
    SendText(fd, "\x03");
    reply = ReceiveUntil(fd, "#");
  }
  EXPECT_EQ(reply.find("$T04"), std::string::npos) << reply;
  SendText(fd, Frame("k"));
  EXPECT_EQ(tandemo.Wait(), 0) << tandemo.output();
  ::close(fd);
}

// The window serves GDB as the headless runner does (Qt's offscreen platform, no display).
TEST(GdbServerWindow, TheWindowWaitsForTheClientAndKillEndsIt) {
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the program is not built";
  if (!fs::exists(FirmwareFile("demo.rom"))) GTEST_SKIP() << "the demo firmware is not built";
  TempDirectory dir;
  Tandemo tandemo;
  ASSERT_TRUE(tandemo.Start({"--debug", "--gdb", "0", "--ram-size", "128", "--rom",
                             FirmwareFile("demo.rom").string()},
                            {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", dir.path()}}))
      << tandemo.output();
  int fd = Connect(tandemo.port());
  ASSERT_GE(fd, 0);
  SendText(fd, "+" + Frame("?"));
  EXPECT_NE(ReceiveUntil(fd, "#").find("$T05thread:1;#"), std::string::npos);
  SendText(fd, "+" + Frame("k"));
  EXPECT_EQ(tandemo.Wait(), 0) << tandemo.output();
  EXPECT_EQ(fs::file_size("pilot128.ram"), 128u * 1024);
  ::close(fd);
}

TEST(GdbServerOption, BadAddressesAreRefused) {
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
  for (const char* address : {"nonsense", "99999", "-1", "127.0.0.1:", "no.such.host.invalid:1234"}) {
    ProgramResult r = RunTandemo(std::string("--headless --seconds 5 --gdb '") + address + "'");
    EXPECT_EQ(r.status, 1) << address << "\n" << r.output;
    EXPECT_NE(r.output.find("--gdb"), std::string::npos) << address << "\n" << r.output;
  }
  // A port in use.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ProgramResult r = RunTandemo("--headless --seconds 5 --gdb 127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  EXPECT_EQ(r.status, 1) << r.output;
  ::close(fd);
}

// ---- System calls under GDB.

// The address of the system call EvtGetEvent in the demo firmware's event loop (TRAP #15 and
// the selector A11D, once in the ROM), 0 when it is not found exactly once.
uint32_t EventCallAddress() {
  std::ifstream in(FirmwareFile("demo.rom"), std::ios::binary);
  std::vector<unsigned char> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t found = 0;
  int count = 0;
  for (size_t i = 0; i + 4 <= rom.size(); i += 2) {
    if (rom[i] == 0x4E && rom[i + 1] == 0x4F && rom[i + 2] == 0xA1 && rom[i + 3] == 0x1D) {
      found = 0x10C00000u + uint32_t(i);
      ++count;
    }
  }
  return count == 1 ? found : 0;
}

std::string HexAddress(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", a);
  return text;
}

// The value of the last "$N = value" in a part of GDB's output, -1 when there is none.
long long LastValue(const std::string& text) {
  long long value = -1;
  std::regex item(R"(\$\d+ = (0x[0-9a-f]+|\d+))");
  for (std::sregex_iterator i(text.begin(), text.end(), item), e; i != e; ++i)
    value = std::stoll((*i)[1], nullptr, 0);
  return value;
}

TEST_F(GdbServer, ABreakpointOnASystemCallIsHitOnEveryPassAndStepsGoOverTheCall) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch is not installed";
  const uint32_t call = EventCallAddress();
  ASSERT_NE(call, 0u);
  const int call_line = SourceLine("home.c", "EvtGetEvent(&e, 1);");
  ASSERT_GT(call_line, 0);
  ASSERT_TRUE(StartDemo()) << tandemo.output();
  const std::string at = HexAddress(call);
  auto gdb = RunGdb(tandemo.port(),
                    "break *" + at + "\n"
                    "continue\n"
                    "echo ==first==\\n\np/x $pc\n"
                    "echo ==first-ticks==\\n\np ShownTicks\n"
                    "ignore 1 400\n"
                    "continue\n"
                    "echo ==later==\\n\np/x $pc\n"
                    "echo ==later-ticks==\\n\np ShownTicks\n"
                    "echo ==nexti==\\n\nnexti\np/x $pc\n"
                    "monitor step-into-traps on\n"
                    "continue\n"
                    "echo ==into==\\n\nstepi\np/x $pc\np/x *(unsigned long *)0xbc\n"
                    "monitor step-into-traps off\n"
                    "delete\n"
                    "tbreak *" + at + "\ncontinue\n"
                    "echo ==next==\\n\nnext\nframe\n"
                    "tbreak *" + at + "\ncontinue\n"
                    "echo ==step==\\n\nstep\nframe\n"
                    "tbreak *" + at + "\ncontinue\n"
                    "echo ==nexti-plain==\\n\nnexti\np/x $pc\n"
                    "echo ==end==\\n\ndetach\n");
  const std::string all = gdb["all"];
  // Every pass of the loop stops on the call, and the device works in between: the screen
  // shows a new tick count (it is drawn once a device second), and nothing faults.
  EXPECT_EQ(LastValue(gdb["first"]), call) << all;
  EXPECT_EQ(LastValue(gdb["later"]), call) << all;
  EXPECT_NE(gdb["first-ticks"].find("Breakpoint 1, "), std::string::npos) << all;  // the 401st
  EXPECT_GT(LastValue(gdb["later-ticks"]), LastValue(gdb["first-ticks"])) << all;
  EXPECT_GE(LastValue(gdb["first-ticks"]), 0) << all;
  EXPECT_EQ(all.find("received signal"), std::string::npos) << all;
  // "nexti" on the call, with or without a breakpoint on it, stops after the selector.
  EXPECT_EQ(LastValue(gdb["nexti"]), call + 4) << all;
  EXPECT_EQ(LastValue(gdb["nexti-plain"]), call + 4) << all;
  // With step-into-traps on, a step enters the trap dispatcher (the TRAP #15 vector).
  const std::string into = gdb["into"];
  std::regex values(R"(\$\d+ = (0x[0-9a-f]+))");
  std::vector<uint32_t> v;
  for (std::sregex_iterator i(into.begin(), into.end(), values), e; i != e; ++i)
    v.push_back(uint32_t(std::stoul((*i)[1], nullptr, 16)));
  ASSERT_EQ(v.size(), 2u) << all;
  EXPECT_EQ(v[0], v[1]) << all;
  // "next" and "step" on the call go over it to the loop's next line.
  const std::string next_line = "\n" + std::to_string(call_line + 1) + "\t";
  for (const char* part : {"next", "step"}) {
    EXPECT_NE(gdb[part].find(next_line), std::string::npos) << part << "\n" << all;
    EXPECT_NE(gdb[part].find("#0  HomeMain"), std::string::npos) << part << "\n" << all;
  }
  EXPECT_NE(gdb["end"].find("detached"), std::string::npos) << all;
  EXPECT_TRUE(tandemo.Running());
}

TEST(GdbServerHalted, AStepOfAHaltedCpuAnswersAtOnceAndSaysWhy) {
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
  std::vector<uint8_t> rom(524288, 0);
  const uint16_t words[] = {0x1000, 0x1000, 0x10C0, 0x0008,  // stack, reset PC
                            0x4E72, 0x2700};                 // stop #$2700
  for (size_t i = 0; i < std::size(words); ++i) {
    rom[2 * i] = uint8_t(words[i] >> 8);
    rom[2 * i + 1] = uint8_t(words[i]);
  }
  WriteFile("halt.rom", rom);
  Tandemo tandemo;
  ASSERT_TRUE(tandemo.Start({"--headless", "--debug", "--gdb", "0", "--ram-size", "64", "--rom",
                             "halt.rom"}))
      << tandemo.output();
  int fd = Connect(tandemo.port());
  ASSERT_GE(fd, 0);
  SendText(fd, "+" + Frame("QStartNoAckMode"));
  ReceiveUntil(fd, "$OK#9a");
  SendText(fd, Frame("s"));  // runs the STOP
  EXPECT_NE(ReceiveUntil(fd, "#", nullptr, 10).find("$T05"), std::string::npos);
  SendText(fd, Frame("s"));  // nothing can run now
  std::string reply = ReceiveUntil(fd, "$T05", nullptr, 10);
  EXPECT_NE(reply.find("$T05"), std::string::npos) << reply;
  size_t o = reply.find("$O");
  ASSERT_NE(o, std::string::npos) << reply;
  std::string text;
  for (size_t i = o + 2; i + 1 < reply.size() && reply[i] != '#'; i += 2)
    text += char(std::stoi(reply.substr(i, 2), nullptr, 16));
  EXPECT_NE(text.find("STOP"), std::string::npos) << text;
  SendText(fd, Frame("k"));
  EXPECT_EQ(tandemo.Wait(), 0) << tandemo.output();
  ::close(fd);
}

// The run ends (--seconds or SIGTERM) while a client steps, reads memory and registers and
// runs console commands without waiting for the answers, then vanishes: the program always
// ends normally, with nothing read from a machine that is gone.
TEST(GdbServerExit, RunsEndCleanlyWhileAClientIsBusy) {
  if (!fs::exists(TandemoPath())) GTEST_SKIP() << "the headless program is not built";
  if (!fs::exists(FirmwareFile("demo.rom"))) GTEST_SKIP() << "the demo firmware is not built";
  TempDirectory dir;
  const std::string burst = Frame("vCont;s:1") + Frame("m10000000,100") + Frame("g") +
                            Frame("qRcmd,72") + Frame("m10c00000,40") + Frame("p11");
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const bool by_seconds = run % 2 == 0;
    std::vector<std::string> args = {"--headless", "--gdb", "0", "--ram-size", "128", "--rom",
                                     FirmwareFile("demo.rom").string()};
    if (by_seconds) args.insert(args.end(), {"--seconds", "2"});
    Tandemo tandemo;
    ASSERT_TRUE(tandemo.Start(args)) << tandemo.output();
    int fd = Connect(tandemo.port());
    ASSERT_GE(fd, 0);
    SendText(fd, "+" + Frame("QStartNoAckMode"));
    ReceiveUntil(fd, "$OK#9a");
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto signal_at =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(300 + 170 * run);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool signalled = false;
    for (bool open = true; open && std::chrono::steady_clock::now() < give_up;) {
      if (!by_seconds && !signalled && std::chrono::steady_clock::now() >= signal_at) {
        tandemo.Signal(SIGTERM);
        signalled = true;
      }
      ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
      pollfd p = {fd, POLLIN, 0};
      ::poll(&p, 1, 2);
      char buffer[65536];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      }
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
    }
    ::close(fd);  // as GDB killed
    EXPECT_EQ(tandemo.WaitStatus(), "exit 0") << tandemo.output();
    EXPECT_EQ(tandemo.output().find("Sanitizer"), std::string::npos) << tandemo.output();
  }
}

}  // namespace
