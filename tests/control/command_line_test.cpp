// The command line and the headless start-up errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "control/command_line.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace fs = std::filesystem;

namespace {

// Checks the command-line parser in process and the headless start-up from outside. The parser
// tests turn a word list into an argv through Parse, then read the fields or the error text of the
// CommandLine that comes back, some handing it on to EndsAfterWork, RepeatableRunAsked or
// HistoryAsked. The HeadlessStartUp tests put ROM and settings files in the current folder, which
// the fixture's TempDirectory provides, run the built program and look at its exit status and
// output. Parse's words die when it returns, so whatever a result keeps of them has to be its own
// copy.
CommandLine Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  static std::string program = "tandemo";
  argv.push_back(program.data());
  // The pointers lead into the strings of `words`, which is taken by value so that its buffers are
  // writable and live through the call. No null pointer follows the last word, so the count is
  // what ends the list.
  for (std::string& w : words) argv.push_back(w.data());
  return ParseCommandLine(int(argv.size()), argv.data());
}

TEST(CommandLine, Options) {
  CommandLine cl = Parse({"--headless", "--debug", "--rom", "x.rom", "--ram-size", "512",
                          "--seconds", "2.5", "--install", "a.prc", "--install", "b.prc"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.headless);
  EXPECT_TRUE(cl.debug);
  EXPECT_EQ(cl.rom, "x.rom");
  EXPECT_TRUE(cl.ram_size_set);
  EXPECT_EQ(cl.ram_size_kb, 512u);
  EXPECT_DOUBLE_EQ(cl.seconds, 2.5);
  // A repeated --install adds to the list in the order given; it does not replace the earlier
  // file.
  EXPECT_EQ(cl.install, (std::vector<std::string>{"a.prc", "b.prc"}));
  // The flag tells a size that was asked for from the default, which the number alone could not
  // do.
  EXPECT_FALSE(Parse({}).ram_size_set);
  EXPECT_FALSE(cl.desktop);
  EXPECT_TRUE(cl.files.empty());
}

TEST(CommandLine, FilesWithoutAnOptionAndTheDesktopMode) {
  // Words without an option may stand before, between or after options. The word after --install
  // belongs to that option, so "c.prc" must not turn up in `files`.
  CommandLine cl = Parse({"a.prc", "--desktop", "dir/b.pdb", "--install", "c.prc"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.desktop);
  EXPECT_EQ(cl.files, (std::vector<std::string>{"a.prc", "dir/b.pdb"}));
  EXPECT_EQ(cl.install, (std::vector<std::string>{"c.prc"}));
  // A leading dash makes a word an option even when it ends like a file name, so this is an
  // unknown option and not a file.
  EXPECT_FALSE(Parse({"-x.prc"}).error.empty());
}

TEST(CommandLine, WatchedFolder) {
  // --autoload takes just the next word as its folder; "a.zip" after it is an ordinary file again.
  CommandLine cl = Parse({"--autoload", "drop", "a.zip"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.autoload_set);
  EXPECT_EQ(cl.autoload, "drop");
  EXPECT_EQ(cl.files, std::vector<std::string>{"a.zip"});
  EXPECT_FALSE(Parse({}).autoload_set);
  EXPECT_FALSE(Parse({"--autoload"}).error.empty());
}

TEST(CommandLine, DataOptions) {
  // --export takes two words, a database name and a target, and may be repeated. The escapes in
  // the --type text are the two UTF-8 bytes of one accented letter, then a real line feed.
  CommandLine cl = Parse({"--headless", "--install", "a.pdb", "--type", "Caf\xC3\xA9\n",
                          "--list-databases", "--export", "Memo DB", "out", "--export", "X", "y",
                          "--backup", "b"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.type_set);
  EXPECT_EQ(cl.type_text, "Caf\xC3\xA9\n");
  EXPECT_TRUE(cl.list_databases);
  EXPECT_EQ(cl.exports, (std::vector<std::pair<std::string, std::string>>{{"Memo DB", "out"}, {"X", "y"}}));
  EXPECT_EQ(cl.backup, "b");
  // The run ends by itself when headless work such as an export or a backup is asked for without
  // --seconds. A given time limit takes precedence, and typing alone does not count as such work.
  EXPECT_TRUE(EndsAfterWork(cl));
  EXPECT_FALSE(EndsAfterWork(Parse({"--headless", "--backup", "b", "--seconds", "2"})));
  EXPECT_FALSE(EndsAfterWork(Parse({"--headless", "--type", "x"})));
  // An empty text is still a text to type.
  EXPECT_TRUE(Parse({"--type", ""}).type_set);
}

TEST(CommandLine, BadLinesAreRefusedWithAMessage) {
  // The rows cover missing values, values out of range, options that need another one, and pairs
  // that exclude each other. For example 99999999999 is above 4294967295, the largest 32-bit
  // number, "nan" is a floating-point value but no usable duration, and --events 5 has no --monkey
  // to apply to.
  const std::vector<std::vector<std::string>> bad = {
      {"--rom"},          {"--ram-size", "abc"}, {"--ram-size", "-4"},
      {"--ram-size", "99999999999"}, {"--seconds", "0"}, {"--seconds", "nan"},
      {"--seconds", "-1"}, {"--frobnicate"},     {"--ram-size", ""},
      {"--export", "Name"}, {"--export"}, {"--backup"}, {"--type"},
      {"--monkey"}, {"--monkey", "x"}, {"--monkey", "-1"}, {"--monkey", "1", "--events", "0"},
      {"--events", "5"}, {"--record"}, {"--replay"},
      {"--monkey", "1", "--replay", "a.txt"}, {"--record", "a.txt", "--replay", "a.txt"},
      {"--monkey-app", "Faulty"}, {"--monkey", "1", "--monkey-app"}, {"--monkey", "1", "--monkey-app", ""},
  };
  for (const auto& words : bad) {
    CommandLine cl = Parse(words);
    EXPECT_FALSE(cl.error.empty()) << words.back();
  }
}

TEST(CommandLine, RepeatableRuns) {
  EXPECT_FALSE(RepeatableRunAsked(Parse({"--headless"})));
  // Each of these options is enough alone; --deterministic need not be added to the other three.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--deterministic"}, {"--record", "r.txt"}, {"--replay", "p.txt"}, {"--monkey", "3"}}) {
    CommandLine cl = Parse(words);
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_TRUE(RepeatableRunAsked(cl)) << words[0];
  }
  // The seed is 2^64 - 1, the largest 64-bit value, so parsing it through a signed or narrower
  // type would fail here.
  CommandLine cl = Parse({"--monkey", "18446744073709551615", "--events", "25", "--record", "m.txt",
                          "--monkey-app", "Memo Pad"});
  ASSERT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.monkey_seed, UINT64_MAX);
  EXPECT_EQ(cl.monkey_events, 25u);
  EXPECT_EQ(cl.record, "m.txt");
  EXPECT_EQ(cl.monkey_app, "Memo Pad");
}

TEST(CommandLine, MonkeyBatchesTheirPartsAndMerges) {
  CommandLine cl = Parse({"--monkey-batch", "1-10,20", "--events", "30", "--jobs", "3", "--monkey-app", "Faulty",
                          "--report", "out", "--shard", "1/3", "--seed-instructions", "5000000",
                          "--seed-seconds", "2.5"});
  ASSERT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.monkey_batch_set);
  EXPECT_FALSE(RepeatableRunAsked(cl)) << "the batch itself runs no device";
  // "1-10,20" gives the eleven seeds 1 to 10 and 20. Parts count from 0, so 1/3 is the middle one:
  // 1 to 4 come before it, and 9, 10 and 20 are left after it.
  EXPECT_EQ(cl.batch_seeds, (std::vector<uint64_t>{5, 6, 7, 8})) << "part 1 of 3 of 11 seeds";
  EXPECT_EQ(cl.jobs, 3u);
  EXPECT_EQ(cl.report, "out");
  EXPECT_EQ(cl.seed_instructions, 5000000u);
  EXPECT_EQ(cl.seed_seconds, 2.5);
  // --merge-reports takes words up to the next option, so "all" goes to --report and is not
  // merged.
  CommandLine merge = Parse({"--merge-reports", "a", "b", "c", "--report", "all"});
  ASSERT_TRUE(merge.error.empty()) << merge.error;
  EXPECT_EQ(merge.merge_reports, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Parse({"--replay", "x.script", "--run-outcome", "o.json"}).error.empty());
  // A GDB client's run is recorded unless told otherwise, within the memory given.
  CommandLine gdb = Parse({"--gdb", "0", "--history-mb", "64"});
  ASSERT_TRUE(gdb.error.empty()) << gdb.error;
  EXPECT_EQ(gdb.history_mb, 64u);
  EXPECT_TRUE(HistoryAsked(gdb));
  EXPECT_TRUE(RepeatableRunAsked(gdb));
  EXPECT_FALSE(HistoryAsked(Parse({"--gdb", "0", "--no-history"})));

  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // Messages are compared whole, so a change of wording in the parser has to be made here too.
  // Where a value is at fault the message quotes it as typed. "2/2" is refused because two parts
  // are numbered 0 and 1.
  const Case cases[] = {
      {{"--monkey-batch", "3-1", "--report", "r"}, "--monkey-batch: the range '3-1' runs backwards"},
      {{"--monkey-batch", "1-3"}, "--monkey-batch wants a report folder: --report DIR"},
      {{"--monkey-batch", "1-3", "--report", "r", "--monkey", "2"},
       "--monkey-batch cannot be used with --monkey, --replay, --record or --merge-reports"},
      {{"--monkey-batch", "1-3", "--report", "r", "--jobs", "0"},
       "--jobs wants a number of processes from 1 to 1024, not '0'"},
      {{"--monkey-batch", "1-3", "--report", "r", "--shard", "2/2"},
       "--shard wants I/N, part I (0 to N-1) of N parts, not '2/2'"},
      {{"--monkey-batch", "1-3", "--report", "r", "--seed-seconds", "0"},
       "--seed-seconds wants a positive number of seconds, not '0'"},
      {{"--jobs", "2"}, "--jobs, --shard, --seed-instructions and --seed-seconds work only with --monkey-batch"},
      {{"--report", "r"}, "--report works only with --monkey-batch or --merge-reports"},
      {{"--merge-reports", "--report", "r"}, "--merge-reports wants the report folders to merge"},
      {{"--merge-reports", "a"}, "--merge-reports wants a report folder: --report DIR"},
      {{"--run-outcome", "o.json"}, "--run-outcome works only with --monkey or --replay"},
      {{"--events", "5"}, "--events works only with --monkey or --monkey-batch"},
      {{"--gdb", "0", "--history-mb", "0"},
       "--history-mb wants a whole number of megabytes from 1 to 1048576, not '0'"},
      {{"--gdb", "0", "--history-mb", "lots"},
       "--history-mb wants a whole number of megabytes from 1 to 1048576, not 'lots'"},
      {{"--history-mb", "64"}, "--history-mb and --no-history work only with --gdb"},
      {{"--no-history"}, "--history-mb and --no-history work only with --gdb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.words).error, c.error) << c.words[0];
}

class HeadlessStartUp : public ::testing::Test {
 protected:
  TempDirectory dir;
};

TEST_F(HeadlessStartUp, ErrorsPrintTheirTextAndExitWithStatusOne) {
  struct Case {
    const char* arguments;
    long rom_size;
    const char* text;
  };
  // A size of -1 means that no pilot.rom is written. 524288 is 512 * 1024 and gets past the ROM
  // check, while 524287 is one byte short. The last row has a good pilot.rom in place, which shows
  // that a wrong --rom name does not fall back to it.
  const Case cases[] = {
      {"--headless --seconds 5", -1, "Pilot.ROM file not found"},
      {"--headless --seconds 5", 524287, "Error loading Pilot.ROM file"},
      {"--headless --seconds 5 --ram-size 1000", 524288, "Error loading Pilot.RAM file"},
      {"--headless --seconds 5 --ram-size 0", 524288, "Error loading Pilot.RAM file"},
      {"--headless --seconds 5 --rom nowhere.rom", 524288, "Pilot.ROM file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // All cases share one folder, so what an earlier one left must go first. Removing a file that
    // is not there is no error.
    fs::remove("pilot.rom");
    fs::remove("pilot1024.ram");
    // The test for a negative size also keeps -1 from becoming a huge size_t.
    if (c.rom_size >= 0) WriteFile("pilot.rom", std::vector<uint8_t>(size_t(c.rom_size), 0));
    ProgramResult r = RunTandemo(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("executed"), std::string::npos) << r.output;
  }
}

// A stored RAM size is a setting like the others: one the device cannot have is ignored with
// a note and the start goes on with the default, while the same size asked for on the
// command line is still refused.
TEST_F(HeadlessStartUp, AStoredRamSizeTheDeviceCannotHaveNeverStopsTheStart) {
  WriteFile("pilot.rom", LoopingRom());
  fs::create_directories("config/tandemo");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the program starts.
  std::ofstream("config/tandemo/settings.reg")
      << "[Software\\Test\\Tandemo]\n\"RamSize\"=dword:00000003\n";
  const std::string env = "XDG_CONFIG_HOME='" + (dir.path() / "config").string() + "' ";
  // Error output is joined to standard output so that the notes can be searched, and standard
  // input is empty so that nothing waits for it.
  ProgramResult r = RunCommand(env + TandemoPath() + " --headless --seconds 0.2 2>&1 </dev/null");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ignored 1 damaged line in the settings file"), std::string::npos)
      << r.output;
  // The image's name carries its size in KB: 1024 * 1024 = 1048576 bytes for the default, where
  // the stored size would have made pilot3.ram.
  EXPECT_EQ(fs::file_size("pilot1024.ram"), 1048576u);
  EXPECT_FALSE(fs::exists("pilot3.ram"));

  // The stored setting and the RAM image of the first run are still in place, so the option alone
  // accounts for the different outcome.
  r = RunCommand(env + TandemoPath() + " --headless --seconds 0.2 --ram-size 1000 2>&1 </dev/null");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error loading Pilot.RAM file"), std::string::npos) << r.output;
}

TEST_F(HeadlessStartUp, BadOptionShowsUsage) {
  ProgramResult r = RunTandemo("--nonsense");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("usage: tandemo"), std::string::npos) << r.output;
}

}  // namespace
