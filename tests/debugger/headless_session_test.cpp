// A scripted debugging session through the program: tandemo --headless --debug < script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Session {
  int status;
  std::string out, err;
};

Session RunScript(const std::string& script) {
  std::filesystem::path program = std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo";
  std::ofstream("script.txt") << script;
  // A blank ROM: the session needs no real firmware.
  std::ofstream("blank.rom", std::ios::binary) << std::string(0x80000, '\0');
  std::string command = program.string() +
                        " --headless --debug --rom blank.rom --ram-size 64 --seconds 60"
                        " < script.txt > out.txt 2> err.txt";
  int status = std::system(command.c_str());
  return {status, ReadText("out.txt"), ReadText("err.txt")};
}

TEST(HeadlessSession, ScriptRunsAndTheProgramEndsAtEndOfInput) {
  if (!std::filesystem::exists(std::filesystem::path(TANDEMO_BINARY_DIR) / "tandemo"))
    GTEST_SKIP() << "the headless program is not built";
  TempDirectory dir;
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
      "bogus\n");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.rfind("debugging...\n", 0), 0u) << s.out;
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
                       ">\n"),
            std::string::npos)
      << s.out;
  EXPECT_TRUE(std::filesystem::exists("pilot64.ram"));  // saved at the end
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
