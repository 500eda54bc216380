// The command line: splitting, dispatching, the prompt loop and the commands of the console
// itself ("set", "n", "print", "printf", "help").
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "debugger/commands.h"
#include "debugger/console.h"
#include "debugger_fixture.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> Split(const char* line) {
  CommandWords words;
  EXPECT_EQ(SplitCommandLine(line, &words), SplitOk) << line;
  std::vector<std::string> out;
  for (int i = 0; i < words.count; ++i) out.push_back(words.word[i]);
  for (int i = words.count; i < MaxWords; ++i) EXPECT_EQ(words.word[i], nullptr);
  return out;
}

using Words = std::vector<std::string>;

TEST(SplitCommandLine, BlanksQuotesAndBackslashes) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\r\n\v\f", {}},
      {"  u  10c00000\tl5 ", {"u", "10c00000", "l5"}},
      {"printf \"%x %x\" 1 2", {"printf", "%x %x", "1", "2"}},
      {"a\"b c\"d", {"ab cd"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},             // backslashes without a quote: unchanged
      {"\\\"x", {"\"x"}},                       // \" is a literal quote
      {"\\\\\"a b\"", {"\\a b"}},               // \\" : one backslash, quoting on
      {"\\\\\\\"a b", {"\\\"a", "b"}},          // \\\" : one backslash and a literal quote
      {"\"a\"\"b c", {"a\"b", "c"}},            // "" inside quotes: a quote, quoting off
      {"\"a\"\"b\" c", {"a\"b c"}},            // ...and the next quote opens again
      {"\"unbalanced quote", {"unbalanced quote"}},
      {"\"\"", {""}},                           // an empty quoted word is a word
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.words) << c.line;
}

TEST(SplitCommandLine, FortyNineWordsFitAndFiftyDoNot) {
  std::string line;
  for (int i = 0; i < MaxWords - 1; ++i) line += "w ";
  CommandWords words;
  EXPECT_EQ(SplitCommandLine(line.c_str(), &words), SplitOk);
  EXPECT_EQ(words.count, MaxWords - 1);
  EXPECT_EQ(words.word[MaxWords - 1], nullptr);
  line += "w";
  EXPECT_EQ(SplitCommandLine(line.c_str(), &words), SplitTooManyWords);
}

using ConsoleTest = DebuggerTest;

TEST_F(ConsoleTest, LineErrors) {
  EXPECT_EQ(Run(""), "Error: Type ? for a list of commands.\n");
  EXPECT_EQ(Run("   "), "Error: Type ? for a list of commands.\n");
  EXPECT_EQ(Run("frob 1"), "Error: Don't know the command \"frob\". Type ? for a list of commands.\n");
  EXPECT_EQ(Run("SET"), "Error: Don't know the command \"SET\". Type ? for a list of commands.\n");
  EXPECT_EQ(Run("dq"), "Error: Don't know the command \"dq\". Type ? for a list of commands.\n");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "print ";
  EXPECT_EQ(Run(many), "Error: too many words on the line (at most 49).\n");
  EXPECT_FALSE(ExecuteCommandLine(*dbg, "nothing"));
  EXPECT_TRUE(ExecuteCommandLine(*dbg, "n"));
}

TEST_F(ConsoleTest, OverlongLineIsAnInternalErrorNotACommand) {
  std::string line = "print " + std::string(994, '1');  // 1000 characters
  std::string reported;
  auto saved = DebugOutputHook;
  static std::string* sink;
  sink = &reported;
  DebugOutputHook = [](const char* text) { *sink += text; };
  EXPECT_FALSE(ExecuteCommandLine(*dbg, line.c_str()));
  DebugOutputHook = saved;
  EXPECT_EQ(output, "");
  EXPECT_NE(reported.find("Command length too long"), std::string::npos) << reported;
}

TEST_F(ConsoleTest, SetListsNewestFirstAndMatchesCaseInsensitively) {
  SetNumberVariable(*dbg, "_NextDisasm", 0x10C00000);
  SetNumberVariable(*dbg, "_NextDump", 0);
  EXPECT_EQ(Run("set"),
            "_NextDump = $0\n_NextDisasm = $10c00000\n_AppStartup = $10c0c5e2\n"
            "_BreakCmd = r\n_NumLines = #15\n");
  EXPECT_EQ(Run("set _numlines 20"), "");
  EXPECT_STREQ(GetVariable(*dbg, "_NumLines"), "20");  // stored as text, not evaluated
  EXPECT_EQ(Run("set"),
            "_NextDump = $0\n_NextDisasm = $10c00000\n_AppStartup = $10c0c5e2\n"
            "_BreakCmd = r\n_NumLines = 20\n");
  EXPECT_EQ(Run("set foo"), "Error: variable \"foo\" doesn't exist.\n");
  EXPECT_EQ(Run("set a b c"), "Error: too many arguments.\n");
  EXPECT_EQ(Run("set foo \"1 + 2\""), "");
  EXPECT_STREQ(GetVariable(*dbg, "foo"), "1 + 2");
  EXPECT_EQ(Run("set FOO"), "");
  EXPECT_EQ(GetVariable(*dbg, "foo"), nullptr);
}

TEST_F(ConsoleTest, ExactNameWinsOverCaseInsensitiveMatch) {
  SetVariable(*dbg, "x", "1");
  SetVariable(*dbg, "X", "2");  // a case-insensitive match: replaces x
  EXPECT_EQ(Run("set").find("X ="), std::string::npos);
  dbg->variables.insert(dbg->variables.begin(), DebuggerVariable{"Ab", "#1"});
  dbg->variables.push_back(DebuggerVariable{"ab", "#2"});
  EXPECT_STREQ(GetVariable(*dbg, "ab"), "#2");
  EXPECT_STREQ(GetVariable(*dbg, "AB"), "#1");  // no exact match: the first in list order
}

TEST_F(ConsoleTest, SetRegister) {
  FakeRegisters().d[1] = 5;
  EXPECT_EQ(Run("set .d1 $1234"), "");
  EXPECT_EQ(FakeRegisters().d[1], 0x1234u);
  EXPECT_EQ(Run("set .pc .d1+2"), "");
  EXPECT_EQ(FakeRegisters().pc, 0x1236u);
  EXPECT_EQ(Run("set .q1 5"), "Error: invalid register \".q1\"\n");
  EXPECT_EQ(Run("set .d1 1/0"), "Error: invalid argument \"1/0\"\n");
  EXPECT_EQ(Run("set .d1"), "Error: missing value for register \".d1\"\n");
  EXPECT_EQ(FakeRegisters().d[1], 0x1234u);
}

TEST_F(ConsoleTest, NumberVariablesFollowTheRadix) {
  struct Case {
    int radix;
    uint32_t value;
    const char* text;
  } cases[] = {
      {16, 0x10C0C5E2, "$10c0c5e2"},
      {16, 0, "$0"},
      {10, 15, "#15"},
      {10, 0xFFFFFFFF, "-#1"},  // negative numbers are written so that they read back
      {10, 0x80000000, "-#2147483648"},
      {2, 5, "%00000000000000000000000000000101"},
      {8, 15, "@17"},
  };
  for (const Case& c : cases) {
    dbg->radix = c.radix;
    SetNumberVariable(*dbg, "v", c.value);
    EXPECT_STREQ(GetVariable(*dbg, "v"), c.text);
    uint32_t back = 0;
    int error = 1;
    back = EvaluateVariable(*dbg, "v", &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(back, c.value) << c.text;
  }
}

TEST_F(ConsoleTest, NextVariableWalksNewestFirstAndRefusesToRunOff) {
  int cursor = -1;
  std::vector<std::string> names;
  while (const DebuggerVariable* v = NextVariable(*dbg, &cursor)) names.push_back(v->name);
  EXPECT_EQ(names, (Words{"_AppStartup", "_BreakCmd", "_NumLines"}));
  auto saved = DebugOutputHook;
  static std::string reported;
  reported.clear();
  DebugOutputHook = [](const char* text) { reported += text; };
  EXPECT_EQ(NextVariable(*dbg, &cursor), nullptr);
  DebugOutputHook = saved;
  EXPECT_NE(reported.find("Enumerating off the end of the list!"), std::string::npos);
}

TEST_F(ConsoleTest, Radix) {
  EXPECT_EQ(Run("n"), "Current default radix is 16\n");
  EXPECT_EQ(Run("n 10"), "");  // read in base 16: still 16
  EXPECT_EQ(Run("n"), "Current default radix is 16\n");
  EXPECT_EQ(Run("n #10"), "");
  EXPECT_EQ(Run("n"), "Current default radix is 10\n");
  EXPECT_EQ(Run("n 2"), "");
  EXPECT_EQ(Run("n 1010"), "");
  EXPECT_EQ(Run("n"), "Current default radix is 10\n");
  EXPECT_EQ(Run("n 1 2"), "Error: too many arguments\n");
  EXPECT_EQ(Run("n zz"), "Error: Couldn't evaluate \"zz\"\n");
  for (const char* bad : {"#0", "#1", "#3", "#9", "#11", "#36", "#-1", "$ffffffff"})
    EXPECT_EQ(Run(std::string("n ") + bad).rfind("Error: ", 0), 0u) << bad;
  EXPECT_EQ(Run("n"), "Current default radix is 10\n");
}

TEST_F(ConsoleTest, Print) {
  EXPECT_EQ(Run("print 10 x"), "$10 <err> \n");
  EXPECT_EQ(Run("print"), "\n");
  EXPECT_EQ(Run("print -1 'ab' #10 1/0"), "$ffffffff $6162 $a <err> \n");
  dbg->radix = 10;
  EXPECT_EQ(Run("print 10"), "$a \n");  // always hexadecimal
}

TEST_F(ConsoleTest, Printf) {
  EXPECT_EQ(Run("printf \"%x %x\" 1 2"), "1 2\n");
  EXPECT_EQ(Run("printf"), "Error: missing format string\n");
  EXPECT_EQ(Run("printf %d,%5d,%-5d| -1 #42 #42"), "-1,   42,42   |\n");
  EXPECT_EQ(Run("printf %u $ffffffff"), "4294967295\n");
  EXPECT_EQ(Run("printf %08X.%#x.%o $abc #255 8"), "00000ABC.0xff.10\n");
  EXPECT_EQ(Run("printf %hd/%hhu/%ld $18000 $1ff -2"), "-32768/255/-2\n");
  EXPECT_EQ(Run("printf %c%c%c 'T' 'a' $16e"), "Tan\n");
  EXPECT_EQ(Run("printf 100%%"), "100%\n");
  EXPECT_EQ(Run("printf %d:%d 7"), "7:0\n");       // missing values are 0
  EXPECT_EQ(Run("printf %d zz"), "0\n");           // a value that fails counts as 0
  EXPECT_EQ(Run("printf %+.3d 5"), "+005\n");
  std::string eighteen = "printf %d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d";
  for (int i = 1; i <= 18; ++i) eighteen += " 1";
  EXPECT_EQ(Run(eighteen), "111111111111111111\n");
  EXPECT_EQ(Run(eighteen + " 1"), "Error: too many arguments (printf takes at most 18 values)\n");
}

TEST_F(ConsoleTest, PrintfRefusesEverythingButIntegerConversions) {
  for (const char* format : {"%n", "%s", "%p", "%f", "%e", "%*d", "%.*d", "%ln", "%hn", "%lld%n",
                             "%", "abc%", "%5", "%-", "%q", "%Lf", "%jd", "%zd", "%1$d", "%'d"}) {
    std::string out = Run(std::string("printf \"") + format + "\" 1 2");
    EXPECT_EQ(out.rfind("Error: bad format string: ", 0), 0u) << format << " gave " << out;
  }
  EXPECT_EQ(Run("printf %1000d 1").rfind("Error: bad format string: ", 0), 0u);
  EXPECT_EQ(Run("printf %999d 1").size(), 1000u);
}

TEST_F(ConsoleTest, Help) {
  TempDirectory dir;
  SetHelpFilePath("");
  std::string out = Run("help");
  // Found beside the test program or not at all: never a crash.
  if (out.rfind("Error", 0) == 0) {
    EXPECT_EQ(out, "Error: Can't file help file \"debugger.hlp\"\n");
  }
  std::string page = "line one\n" + std::string(250, 'x') + "\nlast";
  std::ofstream(dir.path() / "debugger.hlp") << page;
  EXPECT_EQ(Run("help"), page);
  EXPECT_EQ(Run("?"), page);
  SetHelpFilePath((dir.path() / "missing.hlp").c_str());
  EXPECT_EQ(Run("?"), "Error: Can't file help file \"debugger.hlp\"\n");
  SetHelpFilePath("");
}

TEST_F(ConsoleTest, ShippedHelpPageNamesEveryCommand) {
  std::ifstream in(std::string(TANDEMO_SOURCE_DIR) + "/src/debugger/debugger.hlp");
  std::stringstream page;
  page << in.rdbuf();
  for (const CommandEntry* c = CommandTable; c->name; ++c)
    EXPECT_NE(page.str().find(std::string("  ") + c->name + " "), std::string::npos) << c->name;
}

TEST_F(ConsoleTest, PromptLoopRepeatsTheLastLineAndEndsWithInput) {
  std::vector<std::string> lines = {"", "print 1", "", "n #10", "", "print 10"};
  size_t next = 0;
  RunCommandLoop(*dbg, [&](std::string& line) {
    if (next == lines.size()) return false;
    line = lines[next++];
    return true;
  });
  EXPECT_EQ(output,
            ">Error: Type ? for a list of commands.\n>$1 \n>$1 \n>>>$a \n>\n");
}

TEST_F(ConsoleTest, PromptLoopCutsOverlongLinesIntoPieces) {
  std::string line = "print" + std::string(993, ' ') + "1" + "print 2";  // 999 + 7 characters
  bool given = false;
  RunCommandLoop(*dbg, [&](std::string& l) {
    if (given) return false;
    l = line;
    given = true;
    return true;
  });
  EXPECT_EQ(output, ">$1 \n>$2 \n>\n");
}

}  // namespace
