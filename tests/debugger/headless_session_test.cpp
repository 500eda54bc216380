// A scripted debugging session through the program: tandemo --headless --debug < script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  // If the file cannot be opened, the result is an empty string, so a missing output file shows up
  // as a failed expectation rather than an exception.
  s << in.rdbuf();
  return s.str();
}

struct Session {
  // The raw value from std::system; the tests rely only on 0 meaning success.
  int status;
  std::string out, err;
};

// A ROM image holding nothing but a few instructions to list (no real firmware needed).
void WriteRom() {
  std::string rom(0x80000, '\0');
  auto put = [&rom](uint32_t address, std::initializer_list<uint16_t> words) {
    // The image is based at 0x10C00000, so 0x10C0C2BE lands at offset 0xC2BE. Nothing checks the
    // range: an address must fall within the 0x80000 bytes of the image.
    size_t at = address - 0x10C00000;
    for (uint16_t w : words) {
      // High byte first, as the 68k reads words: 0x4E56 becomes 4E 56 whatever the host's byte
      // order.
      rom[at++] = char(w >> 8);
      rom[at++] = char(w & 0xFF);
    }
  };
  put(0x10C0C2BE, {0x4E56, 0xFFF0});
  put(0x10C00100, {0x6604});
  put(0x10C00200, {0x202E, 0x0010});
  // These 17 words form seven instructions and end at 10c00322; the zeros after them are what the
  // later listings show.
  put(0x10C00300, {0x4E4F, 0xA08E, 0x4E4F, 0xA3FF, 0x4E4F, 0x1234, 0x4AFC, 0x51C8, 0xFFFE,
                   0x3039, 0x0001, 0x2000, 0x23FC, 0x1234, 0x5678, 0x0001, 0x0000});
  // The temporary stream closes at the end of the statement, so the image is complete on disk
  // before the program starts.
  std::ofstream("blank.rom", std::ios::binary) << rom;
}

// All file names here are relative to the current directory, so each test creates its
// TempDirectory first.
Session RunScript(const std::string& script) {
  std::filesystem::path program = std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo";
  std::ofstream("script.txt") << script;
  WriteRom();
  std::string command = program.string() +
                        " --headless --debug --rom blank.rom --ram-size 64 --seconds 60"
                        " < script.txt > out.txt 2> err.txt";
  // Blocks until the program exits, so both output files are complete when they are read.
  int status = std::system(command.c_str());
  return {status, ReadText("out.txt"), ReadText("err.txt")};
}

TEST(HeadlessSession, ScriptRunsAndTheProgramEndsAtEndOfInput) {
  if (!std::filesystem::exists(std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo"))
    GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
  // Order matters, since radix, registers and listing position carry over between lines. The #
  // keeps 10 and 16 decimal in either radix, and a6 = $1000 makes $10(a6) resolve to $1010.
  Session s = RunScript(
      "print 1+2*3 2*3+1 8/2/2 1/0 $100000000\n"
      "n\n"
      "n #10\n"
      "print 4294967295 4294967296 -8>>40\n"
      "n #16\n"
      "set\n"
      "printf \"%x %x\" 1 2\n"
      "printf %n 1\n"
      "ln 10c0c2c6\n"
      "ln 10c7ffff\n"
      "ds\n"
      "\n"
      "bogus\n"
      "u 10c0c2be l1\n"
      "set .a6 1000\n"
      "u 10c00200 l1\n"
      "u 10c00300 l7\n"
      "u l1\n"
      "\n");
  EXPECT_EQ(s.status, 0) << s.err;
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(WithoutSettingsTrace(s.out).rfind("debugging...\n", 0), 0u) << s.out;
  // Each fragment is searched for separately, so their relative order is not checked. A doubled >
  // is the prompt of a preceding command that printed nothing.
  const char* expected[] = {
      ">$7 $7 $2 <err> <err> \n",
      ">Current default radix is 16\n",
      ">>$ffffffff <err> $ffffffff \n",
      ">>_NextDump = $0\n_NextDisasm = $0\n_AppStartup = $10c0c5e2\n_BreakCmd = r\n"
      "_NumLines = #15\n",
      ">1 2\n",
      ">Error: bad format string: ",
  };
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_NE(s.out.find(expected[i]), std::string::npos) << expected[i] << "\nin:\n" << s.out;
  EXPECT_NE(s.out.find(">SysAppLaunch + $8, SysAppStartup - $3b0\n><unknown>\n"
                       ">No active module to dump symbols for\n"
                       ">No active module to dump symbols for\n"  // the empty line repeats
                       ">Error: Don't know the command \"bogus\". Type ? for a list of commands.\n"
                       ">"),
            std::string::npos)
      << s.out;
  // One contiguous string, so order counts. With no address, u continues where the last listing
  // ended, 10c00322, and the empty line repeats it four bytes on.
  EXPECT_NE(s.out.find(">SysAppLaunch\n10c0c2be: 4e56 fff0           link.l   a6, #$fff0\n"
                       ">>10c00200: 202e 0010           move.l   $10(a6), d0        ;$1010\n"
                       ">10c00300: 4e4f a08e           SysTrap  SysAppLaunch\n"
                       "10c00304: 4e4f a3ff           SysTrap  $a3ff\n"
                       "10c00308: 4e4f 1234           SysTrap  $1234\n"
                       "10c0030c: 4afc                illegal\n"
                       "10c0030e: 51c8 fffe           dbf      d0, #$fffe         ;FALSE\n"
                       "10c00312: 3039 0001 2000      move.w   $12000, d0\n"
                       "10c00318: 23fc 1234 5678 0001 0000 move.l#$12345678, $10000\n"
                       ">10c00322: 0000 0000           or.b     #$00, d0\n"
                       ">10c00326: 0000 0000           or.b     #$00, d0\n>\n"),
            std::string::npos)
      << s.out;
  EXPECT_TRUE(std::filesystem::exists("pilot64.ram"));  // saved at the end
}

TEST(HeadlessSession, BreakpointsAndStepsDriveTheCpu) {
  if (!std::filesystem::exists(std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo"))
    GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
  // From 10001000, g runs two words and stops at 10001004; t steps to 10001006, and the empty line
  // repeats it to 10001008.
  Session s = RunScript(
      "set _BreakCmd \"print .pc\"\n"
      "ew 10001000 4e71 4e71 4e71 4afc\n"
      "r pc 10001000\n"
      "bp 10001004\n"
      "bl\n"
      "g\n"
      "t\n"
      "\n"
      "dw 10001000 l4\n");
  EXPECT_EQ(s.status, 0) << s.err;
  // The final dump also checks that the word at the breakpoint, 10001004, still reads 4e71.
  EXPECT_NE(s.out.find(">>>>0 e $10001004 ($10001004)\n"
                       ">\nBreakpoint 0 hit!\n$10001004 \n"
                       ">$10001006 \n"
                       ">$10001008 \n"
                       ">10001000: 4e71 4e71 4e71 4afc \n"),
            std::string::npos)
      << s.out;
}

TEST(HeadlessSession, HelpIsFoundBesideTheProgram) {
  if (!std::filesystem::exists(std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo"))
    GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;  // no debugger.hlp here
  Session s = RunScript("help\n");
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.out.find("EXPRESSIONS"), std::string::npos) << s.out;
}

}  // namespace
