// Fault signatures, their groups and the report files that carry them between machines.
#include "control/fault_signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {

// Feeds made-up run outcomes into a batch report and checks the grouping, the files written and
// the way they read back. Outcomes go in through AddToGroups in any order, SortGroups then orders
// the result, and WriteBatchReport and ReadBatchReport carry it through a folder. An empty kind
// makes an outcome a clean run, and each outcome counts 10 events.
RunOutcome Outcome(uint64_t seed, const char* kind, uint32_t pc, const char* nearest) {
  RunOutcome o;
  o.seed = seed;
  o.fault = kind[0] != '\0';
  o.kind = kind;
  o.pc = pc;
  o.nearest = nearest;
  o.events = 10;
  return o;
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

TEST(FaultSignature, RunsGroupByKindPcAndNearestName) {
  BatchReport r;
  const RunOutcome runs[] = {
      Outcome(9, "bus error", 0x20000000, "EvtGetEvent"), Outcome(3, "", 0, ""),
      Outcome(4, "bus error", 0x20000000, "EvtGetEvent"), Outcome(5, "bus error", 0x20000002, "EvtGetEvent"),
      Outcome(6, "illegal instruction", 0x20000000, "EvtGetEvent"), Outcome(7, "bus error", 0x20000000, "WinDrawChars"),
      Outcome(2, "bus error", 0x20000000, "EvtGetEvent")};
  // Seeds 9, 4 and 2 agree in kind, PC and name and form one group. Seeds 5, 6 and 7 each differ
  // from it in one of the three, which makes four groups; seed 3 is clean and joins none.
  for (const RunOutcome& o : runs) AddToGroups(&r, o);
  SortGroups(&r);
  EXPECT_EQ(r.clean_runs, 1u);
  EXPECT_EQ(r.events_sent, 70u);
  ASSERT_EQ(r.groups.size(), 4u);
  EXPECT_EQ(r.groups[0].first_seed, 2u);
  EXPECT_EQ(r.groups[0].count, 3u);
  EXPECT_EQ(r.groups[0].seeds, (std::vector<uint64_t>{2, 4, 9}));
  EXPECT_EQ(SignatureText(r.groups[0].signature), "bus error at PC 20000000 near EvtGetEvent");
  // Without a nearest name the text ends after the PC.
  EXPECT_EQ(SignatureText({HangKind, 0x1000822a, ""}), "hang at PC 1000822a");
}

TEST(FaultSignature, AReportReadsBackAsWrittenAndItsPageEscapesNames) {
  TempDirectory dir;
  BatchReport r;
  r.settings = {"/roms/my rom's.rom", 0xdeadbeef, 1024, 40, "<Faulty & Co>"};
  AddToGroups(&r, Outcome(8, "bus error", 0x20000000, "EvtGetEvent"));
  AddToGroups(&r, Outcome(1, "", 0, ""));
  // The clean run adds no group, so index 0 is seed 8's even before sorting.
  r.groups[0].screen = "groups/seed-8/screen.png";
  r.groups[0].script = "groups/seed-8/run.script";
  r.groups[0].shrunk = {"groups/seed-8/shrunk.script", 120, 3};
  SortGroups(&r);
  std::string error;
  std::filesystem::create_directory("out");
  ASSERT_TRUE(WriteBatchReport("out", r, &error)) << error;
  BatchReport back;
  ASSERT_TRUE(ReadBatchReport("out", &back, &error)) << error;
  EXPECT_EQ(back.seeds, (std::vector<uint64_t>{1, 8}));
  EXPECT_EQ(back.settings.application, "<Faulty & Co>");
  EXPECT_EQ(back.settings.rom_crc, 0xdeadbeefu);
  ASSERT_EQ(back.groups.size(), 1u);
  EXPECT_TRUE(SameSignature(back.groups[0].signature, r.groups[0].signature));
  EXPECT_EQ(back.groups[0].shrunk.events, 3u);
  // A single quote cannot stand inside a single-quoted shell word, so the path closes the quote,
  // adds an escaped one and opens it again.
  EXPECT_EQ(ReplayCommand(back.settings, "out", back.groups[0].shrunk.script),
            "tandemo --headless --rom '/roms/my rom'\\''s.rom' --ram-size 1024 --replay out/groups/seed-8/shrunk.script");
  const std::string page = Text("out/index.html");
  EXPECT_NE(page.find("&lt;Faulty &amp; Co&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<Faulty"), std::string::npos);

  // Damaged reports are refused with the file's name, never half read.
  for (const char* damaged : {"{", "[]", "{\"version\": 1}", "{\"version\": 99}"}) {
    // Each round overwrites the report that was good before, and the temporary stream closes it
    // before the read.
    std::ofstream("out/report.json") << damaged;
    EXPECT_FALSE(ReadBatchReport("out", &back, &error)) << damaged;
    EXPECT_NE(error.find("out/report.json"), std::string::npos) << error;
  }
}
