// The watched folder on its own: files are handed out once each, in the order they
// arrived, only after they stop growing; settled files move to installed/ or failed/ (with
// the reason beside), and nothing is handed out twice or lost.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "control/watched_folder.h"
#include "eventually.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The quiet time must stay well above the 100 ms between parts in the slow-writing test, and the
// poll below the 30 ms between arrivals in the order test, or those tests lose their meaning.
constexpr uint32_t PollMs = 20, QuietMs = 500;

class WatchedFolder : public ::testing::Test {
 protected:
  void SetUp() override { SetWatchTiming(PollMs, QuietMs); }
  // Watching stops before the timing changes, so no watch from this test runs on with the longer
  // values meant for whatever follows in the process.
  void TearDown() override {
    StopWatchingFolder();
    SetWatchTiming(500, 2000);
  }
  void Start() {
    std::string message;
    ASSERT_TRUE(StartWatchingFolder("drop", &message)) << message;
  }
  // Everything handed out within `seconds`, in order.
  std::vector<std::string> Collect(size_t want, double seconds = 10) {
    // A call to TakeReadyWatchedFiles hands over its files for good, so the batches are appended
    // until enough have come or time runs out. The result can be shorter or longer than `want`;
    // callers compare it themselves.
    std::vector<std::string> got;
    Eventually([&] {
      for (std::string& p : TakeReadyWatchedFiles()) got.push_back(fs::path(p).filename().string());
      return got.size() >= want;
    }, seconds);
    return got;
  }
  TempDirectory dir_;
};

TEST_F(WatchedFolder, CreatesTheFolderAndRefusesAFile) {
  Start();
  EXPECT_TRUE(fs::is_directory("drop/installed"));
  EXPECT_TRUE(fs::is_directory("drop/failed"));
  EXPECT_EQ(WatchedFolderPath(), "drop");
  StopWatchingFolder();
  WriteFile("plain", {1});
  std::string message;
  EXPECT_FALSE(StartWatchingFolder("plain", &message));
  EXPECT_EQ(message, "The folder plain cannot be used: it is not a folder.");
}

TEST_F(WatchedFolder, FilesComeOutInArrivalOrderOnceEach) {
  Start();
  // The names are deliberately not in alphabetical order, so a plain sorted listing of the folder
  // would fail the comparison.
  for (const char* name : {"b.prc", "a.pdb", "c.zip"}) {
    WriteFile(fs::path("drop") / name, {1, 2, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  WriteFile("drop/.partial.prc", {1});  // hidden: left alone
  EXPECT_EQ(Collect(3), (std::vector<std::string>{"b.prc", "a.pdb", "c.zip"}));
  // Twice the quiet time is enough for a file wrongly noticed again, or the hidden one, to settle
  // and show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * QuietMs));
  EXPECT_TRUE(TakeReadyWatchedFiles().empty()) << "a file was handed out twice";
}

TEST_F(WatchedFolder, AFileWrittenSlowlyWaitsUntilItStopsGrowing) {
  Start();
  std::ofstream slow("drop/slow.pdb", std::ios::binary);
  // Ten parts 100 ms apart take about a second, twice the quiet time. A wait counted from the
  // file's arrival and not from its last growth would release it about halfway through.
  for (int i = 0; i < 10; ++i) {
    slow << std::string(1000, char('a' + i)) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(TakeReadyWatchedFiles().empty()) << "handed out while still growing, after part " << i;
  }
  slow.close();
  const std::vector<std::string> got = Collect(1);
  ASSERT_EQ(got, std::vector<std::string>{"slow.pdb"});
  EXPECT_EQ(fs::file_size("drop/slow.pdb"), 10000u);
}

TEST_F(WatchedFolder, SettledFilesMoveWithTheirReason) {
  Start();
  WriteFile("drop/good.prc", {1});
  // The name is already taken in installed/, so the move must pick "good (2).prc" and leave the
  // earlier file's content, 9, alone.
  WriteFile("drop/installed/good.prc", {9});  // an earlier one of the same name
  WriteFile("drop/bad.prc", {2});
  std::vector<std::string> got = Collect(2);
  ASSERT_EQ(got.size(), 2u);
  std::string message;
  EXPECT_TRUE(SettleWatchedFile("drop/good.prc", true, "", &message)) << message;
  EXPECT_TRUE(SettleWatchedFile("drop/bad.prc", false, "it is damaged", &message)) << message;
  EXPECT_FALSE(fs::exists("drop/good.prc"));
  EXPECT_FALSE(fs::exists("drop/bad.prc"));
  EXPECT_EQ(ReadFile("drop/installed/good.prc"), std::vector<uint8_t>{9});
  EXPECT_EQ(ReadFile("drop/installed/good (2).prc"), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadFile("drop/failed/bad.prc"), std::vector<uint8_t>{2});
  const std::vector<uint8_t> reason = ReadFile("drop/failed/bad.prc.txt");
  EXPECT_EQ(std::string(reason.begin(), reason.end()), "it is damaged\n");
  // A new file of a settled name is a new arrival.
  WriteFile("drop/good.prc", {3});
  EXPECT_EQ(Collect(1), std::vector<std::string>{"good.prc"});
}

TEST_F(WatchedFolder, AFileThatCannotBeMovedIsNotHandedOutAgain) {
  Start();
  WriteFile("drop/stuck.prc", {1});
  ASSERT_EQ(Collect(1).size(), 1u);
  // With a plain file in place of installed/, the move has nowhere to go. The file must then stay
  // in drop/ but still count as handed out, or it would be offered again after every quiet period.
  fs::remove_all("drop/installed");
  WriteFile("drop/installed", {0});  // a file where the folder was
  std::string message;
  EXPECT_FALSE(SettleWatchedFile("drop/stuck.prc", true, "", &message));
  EXPECT_NE(message.find("Could not move drop/stuck.prc"), std::string::npos) << message;
  EXPECT_TRUE(fs::exists("drop/stuck.prc"));  // not lost
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * QuietMs));
  EXPECT_TRUE(TakeReadyWatchedFiles().empty());
}

}  // namespace
