// The monkey at scale through the tandemo program and the demo firmware: a batch of seeds
// finds the planted fault of the test application, groups it and shrinks it to a replay of a
// few events; a seed that hangs is reported as a hang while the batch goes on; the parts of
// a sharded batch merge into the report of the whole; what cannot run is refused at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using nlohmann::json;

#ifndef FAULTY_PRC
#define FAULTY_PRC ""
#define HANGS_PRC ""
#define ALERTS_PRC ""
#endif

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

json ReadReport(const std::string& folder) {
  std::ifstream in(folder + "/report.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// A group as the tests compare them: its title, count, first seed and seeds.
std::string Groups(const json& report) {
  std::string text;
  for (const json& g : report.at("groups"))
    text += g.at("title").get<std::string>() + " x" + std::to_string(g.at("count").get<int>()) + " from seed " +
            std::to_string(g.at("first_seed").get<uint64_t>()) + " " + g.at("seeds").dump() + "\n";
  return text;
}

class MonkeyBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FirmwareFile("demo.rom")))
      GTEST_SKIP() << "the demo firmware is not built (" << FirmwareFile("demo.rom") << "); skipped";
    if (!fs::exists(fs::path(FAULTY_PRC)) || !fs::exists(fs::path(HANGS_PRC)) || !fs::exists(fs::path(ALERTS_PRC)))
      GTEST_SKIP() << "the test applications are not built; skipped";
    // The three applications installed; the batches below limit the monkey to one of them.
    ProgramResult installed = Tandemo("--seconds 2 --install " + std::string(FAULTY_PRC) + " --install " + HANGS_PRC +
                                      " --install " + ALERTS_PRC);
    ASSERT_EQ(installed.status, 0) << installed.output;
  }

  ProgramResult Tandemo(const std::string& options) {
    return RunTandemo("--headless --autosave 0 --rom " + FirmwareFile("demo.rom").string() + " " + options);
  }

  TempDirectory dir;
};

// The typed characters of an input script.
int TypedKeys(const std::string& script) {
  std::ifstream in(script);
  int keys = 0;
  for (std::string line; std::getline(in, line);) keys += line.find(" key ") != std::string::npos;
  return keys;
}

TEST_F(MonkeyBatch, FindsThePlantedFaultGroupsItAndShrinksItToAReplayOfAFewEvents) {
  ProgramResult batch = Tandemo("--monkey-batch 1-50 --events 40 --jobs 2 --monkey-app Faulty --report report");
  EXPECT_EQ(batch.status, 1) << "a batch that found faults ends with status 1: " << batch.output;
  EXPECT_NE(batch.output.find("monkey batch: 50 of 50 seeds"), std::string::npos) << batch.output;
  const json report = ReadReport("report");
  EXPECT_EQ(report.at("runs"), 50);
  ASSERT_EQ(report.at("groups").size(), 1u) << Groups(report) << batch.output;
  const json& group = report.at("groups")[0];
  EXPECT_EQ(group.at("signature").at("kind"), "bus error");
  EXPECT_EQ(group.at("signature").at("pc"), "20000000");
  EXPECT_EQ(group.at("signature").at("nearest"), "EvtGetEvent");
  EXPECT_EQ(report.at("clean_runs").get<int>() + group.at("count").get<int>(), 50);
  EXPECT_EQ(group.at("seeds").size(), group.at("count").get<size_t>());
  EXPECT_EQ(group.at("first_seed"), group.at("seeds")[0]);

  // The screen at the fault, a PNG picture.
  const std::vector<uint8_t> png = ReadFile("report/" + group.at("screen").get<std::string>());
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

  // The shortest replay: the three typed characters, or few more.
  const json& shrunk = group.at("shrunk");
  std::cout << "the planted fault: " << shrunk.at("original_events") << " events shrunk to " << shrunk.at("events")
            << "\n";
  EXPECT_GE(shrunk.at("events").get<int>(), 3);
  EXPECT_LE(shrunk.at("events").get<int>(), 6);
  EXPECT_LT(shrunk.at("events").get<int>(), shrunk.at("original_events").get<int>());
  const std::string script = "report/" + shrunk.at("script").get<std::string>();
  EXPECT_EQ(TypedKeys(script), 3) << "the fault needs three typed characters";

  // It replays to the same fault at the same PC, as the report's command says.
  const std::string replay = shrunk.at("replay").get<std::string>();
  EXPECT_NE(replay.find("--replay " + fs::absolute(script).lexically_normal().string()), std::string::npos) << replay;
  ProgramResult replayed = RunTandemo(replay.substr(replay.find(' ') + 1) + " --seconds 60");
  EXPECT_NE(replayed.output.find("tandemo: the device stopped: bus error at PC 20000000"), std::string::npos)
      << replayed.output;

  const std::string html = [] {
    std::ifstream page("report/index.html");
    std::stringstream all;
    all << page.rdbuf();
    return all.str();
  }();
  EXPECT_NE(html.find("bus error at PC 20000000 near EvtGetEvent"), std::string::npos);
  EXPECT_NE(html.find(group.at("screen").get<std::string>()), std::string::npos);
  EXPECT_FALSE(fs::exists("report/work")) << "the runs' folders are left behind";
}

TEST_F(MonkeyBatch, ASeedThatHangsIsReportedAsAHangAndTheBatchGoesOn) {
  // Hangs loops for ever at the first typed character: seeds that type one within their
  // actions hang, the others end normally. (A device in STOP between actions executes few
  // instructions; one looping for the rest of its actions, some 2 million a second.)
  ProgramResult batch = Tandemo(
      "--monkey-batch 1-4 --events 12 --jobs 2 --monkey-app Hangs --seed-instructions 3000000 --report report");
  EXPECT_EQ(batch.status, 1) << batch.output;
  const json report = ReadReport("report");
  EXPECT_EQ(report.at("runs"), 4) << batch.output;
  ASSERT_EQ(report.at("groups").size(), 1u) << Groups(report);
  const json& group = report.at("groups")[0];
  EXPECT_EQ(group.at("signature").at("kind"), "hang") << Groups(report);
  EXPECT_GE(group.at("count").get<int>(), 1);
  EXPECT_GE(report.at("clean_runs").get<int>(), 1) << "every seed hung: " << Groups(report);
  ASSERT_TRUE(group.contains("shrunk")) << Groups(report);
  EXPECT_EQ(group.at("shrunk").at("events"), 1) << "one typed character is enough";
}

TEST_F(MonkeyBatch, AFatalAlertIsAGroupOfItsOwnShrunkToTheTwoCharactersThatBringIt) {
  // Alerts calls SysFatalAlert at the second character typed into one launch.
  ProgramResult batch = Tandemo("--monkey-batch 1-10 --events 40 --jobs 2 --monkey-app Alerts --report report");
  EXPECT_EQ(batch.status, 1) << batch.output;
  const json report = ReadReport("report");
  EXPECT_EQ(report.at("runs"), 10);
  ASSERT_EQ(report.at("groups").size(), 1u) << Groups(report) << batch.output;
  const json& group = report.at("groups")[0];
  EXPECT_EQ(group.at("signature").at("kind"), "fatal alert") << Groups(report);
  EXPECT_EQ(group.at("signature").at("nearest"), "SysFatalAlert") << Groups(report);
  const std::string pc = group.at("signature").at("pc").get<std::string>();
  EXPECT_EQ(pc.substr(0, 2), "10") << "the call is made from the application in RAM: " << pc;

  ASSERT_TRUE(group.contains("shrunk")) << Groups(report) << batch.output;
  const json& shrunk = group.at("shrunk");
  std::cout << "the planted fatal alert: " << shrunk.at("original_events") << " events shrunk to "
            << shrunk.at("events") << "\n";
  EXPECT_LT(shrunk.at("events").get<int>(), shrunk.at("original_events").get<int>());
  const std::string script = "report/" + shrunk.at("script").get<std::string>();
  EXPECT_EQ(TypedKeys(script), 2) << "the alert needs two typed characters";

  // The shortest script replays to the same call at the same PC.
  const std::string replay = shrunk.at("replay").get<std::string>();
  ProgramResult replayed = RunTandemo(replay.substr(replay.find(' ') + 1) + " --seconds 60");
  EXPECT_NE(replayed.output.find("tandemo: the device stopped: fatal alert at PC " + pc), std::string::npos)
      << replayed.output;
}

TEST_F(MonkeyBatch, TheMergedPartsOfAShardedBatchAreTheWholeBatch) {
  const std::string options = "--monkey-batch 1-12 --events 40 --jobs 2 --monkey-app Faulty";
  ProgramResult whole = Tandemo(options + " --report whole");
  ASSERT_TRUE(fs::exists("whole/report.json")) << whole.output;
  for (int i = 0; i < 3; ++i) {
    ProgramResult part = Tandemo(options + " --shard " + std::to_string(i) + "/3 --report part" + std::to_string(i));
    ASSERT_TRUE(fs::exists("part" + std::to_string(i) + "/report.json")) << part.output;
    EXPECT_EQ(ReadReport("part" + std::to_string(i)).at("runs"), 4);
  }
  ProgramResult merged = RunTandemo("--merge-reports part0 part1 part2 --report merged");
  ASSERT_EQ(merged.status, 0) << merged.output;
  const json a = ReadReport("whole"), b = ReadReport("merged");
  EXPECT_EQ(Groups(b), Groups(a));
  for (const char* key : {"runs", "clean_runs", "faults", "seeds", "events_sent"}) EXPECT_EQ(b.at(key), a.at(key)) << key;
  for (size_t i = 0; i < a.at("groups").size(); ++i) {
    const json& g = b.at("groups")[i];
    EXPECT_TRUE(ReadFile("merged/" + g.at("screen").get<std::string>()) ==
                ReadFile("whole/" + a.at("groups")[i].at("screen").get<std::string>()));
    if (g.contains("shrunk")) {
      EXPECT_TRUE(fs::exists("merged/" + g.at("shrunk").at("script").get<std::string>()));
    }
  }

  // A part merged twice, or with a part of another batch, is refused.
  ProgramResult twice = RunTandemo("--merge-reports part0 part0 --report twice");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.output.find("tandemo: the seed 1 was run in both part0 and part0"), std::string::npos)
      << twice.output;
  ProgramResult other = Tandemo("--monkey-batch 20 --events 5 --report other");
  ASSERT_TRUE(fs::exists("other/report.json")) << other.output;
  ProgramResult mixed = RunTandemo("--merge-reports part0 other --report mixed");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.output.find("were made with another ROM, RAM size, number of actions or application"),
            std::string::npos)
      << mixed.output;
}

TEST_F(MonkeyBatch, WhatCannotRunIsRefusedBeforeAnySeedRuns) {
  fs::create_directory("locked");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string options;
    std::string expected;
  };
  const Case cases[] = {
      {"--monkey-batch 5-1 --report r", "tandemo: --monkey-batch: the range '5-1' runs backwards"},
      {"--monkey-batch 1-3,x --report r", "tandemo: --monkey-batch: 'x' is not a seed or a range of seeds"},
      {"--monkey-batch 1-3", "tandemo: --monkey-batch wants a report folder: --report DIR"},
      {"--monkey-batch 1-3 --report locked/r", "tandemo: cannot make the report folder"},
      {"--monkey-batch 1-3 --report locked", "tandemo: cannot write into the report folder"},
      {"--monkey-batch 1-3 --report r --rom missing.rom", "Pilot.ROM file not found"},
      {"--monkey-batch 1-3 --report r --shard 3/3", "--shard wants I/N, part I (0 to N-1) of N parts, not '3/3'"},
      {"--merge-reports nowhere --report r", "tandemo: cannot read nowhere/report.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Root may write anywhere: the folder cases then do not apply.
    if (::geteuid() == 0 && c.options.find("locked") != std::string::npos) continue;
    ProgramResult r = RunTandemo("--headless --autosave 0 " +
                                 (c.options.find("--rom") == std::string::npos
                                      ? "--rom " + FirmwareFile("demo.rom").string() + " "
                                      : std::string()) +
                                 c.options);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("monkey batch: "), std::string::npos) << "a seed ran: " << r.output;
    EXPECT_FALSE(fs::exists("r/report.json"));
  }
  fs::permissions("locked", fs::perms::owner_all);
}

}  // namespace
