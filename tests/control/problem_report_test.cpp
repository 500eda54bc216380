// Reports of failed internal checks and their delivery by the profile's "RipOption".
#include "control/problem_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

struct Box {
  std::string title, text;
};
// Filled by the two hooks below. They are globals because the hooks are plain functions with no
// fixture to reach; SetUp empties them so that counts start at zero in each test.
std::vector<Box> boxes;
std::string debug_output;
ReportBoxAnswer answer = ReportIgnore;

// Stands in for the message box and returns `answer` as the user's choice. The box is recorded
// before the nested Assert, so a nested report that was not dropped would enter here again and
// raise the box counts the tests check.
ReportBoxAnswer RecordBox(const char* title, const char* text) {
  boxes.push_back({title, text});
  // A report raised while the box is open is dropped.
  Assert(false);
  return answer;
}
void RecordDebugOutput(const char* text) { debug_output += text; }

class ProblemReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.clear();
    debug_output.clear();
    answer = ReportIgnore;
    ReportBoxHook = RecordBox;
    DebugOutputHook = RecordDebugOutput;
    SetProfilePath((dir.path() / "profile.ini").c_str());
  }
  void TearDown() override {
    ReportBoxHook = nullptr;
    SetProfilePath("");
  }
  // Replaces the whole profile. The temporary stream closes at the end of the statement, so the
  // text is on disk before the next report.
  void Profile(const std::string& text) { std::ofstream(dir.path() / "profile.ini") << text; }

  TempDirectory dir;
};

TEST_F(ProblemReportTest, FailedAssertShowsTheBoxWithFileAndLine) {
  // The Assert must stay on the line right after this one, or the expected line number is wrong.
  int line = __LINE__ + 1;
  Assert(1 + 1 == 3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Assertion failed!");
  std::string expected = "File: " + std::string(__FILE__) + ", Line: " + std::to_string(line) + ". \n";
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_EQ(debug_output, "");
  Assert(true);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ProblemReportTest, DeliveryFollowsRipOption) {
  Profile("[Rip]\nRipOption=3\n");
  AssertMsg(false, "value %d", 42);
  EXPECT_TRUE(boxes.empty());
  // rfind from position 0 matches only at the start: title and text are joined by ": " after a
  // leading newline.
  EXPECT_EQ(debug_output.rfind("\nAssertion failed!: File: ", 0), 0u) << debug_output;
  EXPECT_NE(debug_output.find(". value 42\n"), std::string::npos);

  debug_output.clear();
  Profile("[Rip]\nRipOption = 7\n");
  AssertMsg(false, "silent");
  Rip("also silent");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(debug_output, "");

  // 0 without an attached debugger falls back to the box; 2 writes the debug output.
  Profile("; comment\n[rip]\nripoption=0\n");
  Assert(false);
  EXPECT_EQ(boxes.size(), 1u);
  Profile("[Rip]\nRipOption=2\n");
  Assert(false);
  // Still the one box from option 0: option 2 added none.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_NE(debug_output.find("Assertion failed!"), std::string::npos);
}

TEST_F(ProblemReportTest, WarningsOnlyWhenTheProfileAsks) {
  Warn(false);
  WarnMsg(false, "x");
  EXPECT_TRUE(boxes.empty());
  Profile("[Tandemo]\nWarnings=1\n[Rip]\nRipOption=1\n");
  Warn(true);
  EXPECT_TRUE(boxes.empty());
  WarnMsg(false, "low %s", "memory");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Warning!");
  EXPECT_NE(boxes[0].text.find("low memory"), std::string::npos);
  // The key counts only in its own section, so the warning stays silent again.
  Profile("[Other]\nWarnings=1\n");
  Warn(false);
  EXPECT_EQ(boxes.size(), 1u);
}

// With ReportRetry the text goes to the box and the debug output; with ReportIgnore the latter
// stays empty.
TEST_F(ProblemReportTest, RetryWritesTheDebugOutput) {
  answer = ReportRetry;
  BadParameter("slot %d", 7);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Bad parameter!");
  EXPECT_NE(debug_output.find("slot 7"), std::string::npos);
}

TEST_F(ProblemReportTest, LongMessagesAreCutNotOverrun) {
  std::string huge(5000, 'm');
  std::string long_file(400, 'f');
  AssertFile = long_file.c_str();
  AssertLine = 1;
  ReportAssertMsg(false, "%s", huge.c_str());
  ASSERT_EQ(boxes.size(), 1u);
  // A 400-character file name and a 5000-character message together still end below 256.
  EXPECT_LT(boxes[0].text.size(), 256u);
  AssertFile = nullptr;
  Rip("%s", huge.c_str());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, std::string(127, 'm'));  // "Rip!: " and 127 characters
}

TEST_F(ProblemReportTest, HeadlessReportGoesToTheDebugOutputAndContinues) {
  // No profile is written here, so the missing hook alone diverts the report.
  ReportBoxHook = nullptr;
  AssertMsg(false, "headless");
  EXPECT_NE(debug_output.find("headless"), std::string::npos);
}

}  // namespace
