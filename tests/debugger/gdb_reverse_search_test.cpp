// Reverse-continue's search spread over processes, end to end with gdb-multiarch: the
// stray-pointer program that finds its damage a million passes late, so that the way back
// to the stray store crosses many of the history's stretches. One process or several, the
// search stops at the same instruction with the same machine.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "debugger/gdb_client.h"
#include "temp_dir.h"

namespace {

fs::path LateProgram(const char* extension) {
  return DebuggerProgram(std::string("stray_pointer_late") + extension);
}

class GdbReverseSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = GdbTestCannotRun(LateProgram(".rom"));
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // The machine where reverse-continue stops, searching in `processes` processes.
  // Tandemo waiting for a client, on the program.
  bool Start(Tandemo& tandemo) {
    return tandemo.Start({"--headless", "--gdb", "0", "--debug", "--ram-size", "256", "--rom",
                          LateProgram(".rom").string()});
  }
  // Tandemo's own output, and a copy's error output with it, is in out["tandemo"].
  std::map<std::string, std::string> BackToTheStore(int processes) {
    Tandemo tandemo;
    EXPECT_TRUE(Start(tandemo)) << tandemo.output();
    auto out = RunGdb(tandemo.port(),
                  "echo ==set==\\n\n"
                  "monitor search-processes " + std::to_string(processes) + "\n"
                  "echo ==fault==\\n\n"
                  "continue\n"
                  "echo ==history==\\n\n"
                  "monitor history\n"
                  "watch -l state.guarded\n"
                  "echo ==guilty==\\n\n"
                  "reverse-continue\n"
                  "echo ==passes==\\n\n"
                  "print passes\n"
                  "echo ==registers==\\n\n"
                  "info registers\n"
                  "dump binary memory ram.bin 0x10000000 0x10040000\n"
                  "kill\n",
                  LateProgram(".elf").string());
    EXPECT_EQ(tandemo.Wait(), 0);
    tandemo.ReadRest();
    out["tandemo"] = tandemo.output();
    return out;
  }
  TempDirectory dir;
};

TEST_F(GdbReverseSearch, OneProcessOrSeveralStopAtTheSameStore) {
  std::string registers, ram;
  for (int processes : {1, 2, 4}) {
    SCOPED_TRACE("in " + std::to_string(processes) + " processes");
    auto out = BackToTheStore(processes);
    EXPECT_EQ(out["tandemo"].find("Sanitizer"), std::string::npos) << out["tandemo"];
    EXPECT_NE(out["set"].find("Reverse-continue searches the history in " + std::to_string(processes) +
                              (processes == 1 ? " process." : " processes.")),
              std::string::npos)
        << out["all"];
    ASSERT_NE(out["fault"].find("SIGILL"), std::string::npos) << out["all"];
    // The premise: the way back crosses many stretches.
    std::smatch checkpoints;
    ASSERT_TRUE(std::regex_search(out["history"], checkpoints, std::regex(R"(Checkpoints: (\d+))")))
        << out["all"];
    EXPECT_GE(std::stoi(checkpoints[1]), 10) << out["history"];
    EXPECT_NE(out["guilty"].find("state.records[n] = value"), std::string::npos) << out["all"];
    EXPECT_EQ(Printed(out["passes"]), "200000") << out["all"];
    const std::string here = Registers(out["registers"]);
    ASSERT_FALSE(here.empty()) << out["all"];
    std::ifstream file("ram.bin", std::ios::binary);
    const std::string memory((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(memory.size(), 256u * 1024) << out["all"];
    if (registers.empty()) {
      registers = here;
      ram = memory;
      continue;
    }
    EXPECT_EQ(here, registers);
    EXPECT_TRUE(memory == ram) << "the RAM differs from the search in one process";
  }
}

TEST_F(GdbReverseSearch, TheNumberOfProcessesIsCheckedAndShown) {
  Tandemo tandemo;
  ASSERT_TRUE(Start(tandemo)) << tandemo.output();
  auto out = RunGdb(tandemo.port(),
                    "echo ==zero==\\n\n"
                    "monitor search-processes 0\n"
                    "echo ==many==\\n\n"
                    "monitor search-processes 65\n"
                    "echo ==word==\\n\n"
                    "monitor search-processes two\n"
                    "echo ==set==\\n\n"
                    "monitor search-processes 3\n"
                    "echo ==shown==\\n\n"
                    "monitor search-processes\n"
                    "kill\n",
                    LateProgram(".elf").string());
  const std::string error = "Error: search-processes takes a number of processes from 1 to 64.";
  for (const char* part : {"zero", "many", "word"})
    EXPECT_NE(out[part].find(error), std::string::npos) << part << "\n" << out["all"];
  EXPECT_NE(out["set"].find("searches the history in 3 processes."), std::string::npos) << out["all"];
  EXPECT_NE(out["shown"].find("searches the history in 3 processes."), std::string::npos) << out["all"];
}

}  // namespace
