// Input scripts as text: every event survives a write and a read, and a malformed script is
// refused with the number of its first bad line.
#include <gtest/gtest.h>

#include "control/input_script.h"

namespace {

// The values sit at the edges of what a script accepts: pen position 159, 219, character codes 0
// and 255, and the largest 64-bit clock value. Two events share clock 11, so equal times are
// allowed and keep their order.
TEST(InputScript, EveryEventReadsBackAsWritten) {
  InputScript script;
  script.start = "run.txt.start";
  script.events = {{10, InputKind::PenDown, 0, 0},       {11, InputKind::PenMove, 159, 219},
                   {11, InputKind::PenUp, 80, 160},      {200, InputKind::ButtonDown, 0, 0},
                   {300, InputKind::ButtonUp, 6, 0},     {301, InputKind::Key, 255, 0},
                   {302, InputKind::Key, 0, 0},          {400, InputKind::HotSyncDown, 0, 0},
                   {401, InputKind::HotSyncUp, 0, 0},    {UINT64_MAX, InputKind::End, 0, 0}};
  InputScript read;
  std::string error;
  ASSERT_TRUE(ParseInputScript(FormatInputScript(script), &read, &error)) << error;
  EXPECT_EQ(read.start, script.start);
  ASSERT_EQ(read.events.size(), script.events.size());
  for (size_t i = 0; i < read.events.size(); ++i) {
    // Names the event in its script form when one of the comparisons below fails.
    SCOPED_TRACE(FormatInputEvent(script.events[i]));
    EXPECT_EQ(read.events[i].at, script.events[i].at);
    EXPECT_EQ(read.events[i].kind, script.events[i].kind);
    EXPECT_EQ(read.events[i].x, script.events[i].x);
    EXPECT_EQ(read.events[i].y, script.events[i].y);
  }
}

TEST(InputScript, CommentsBlankLinesAndCarriageReturnsAreSkipped) {
  InputScript read;
  std::string error;
  // Covers a comment, an empty line and a line of blanks, each ended by a carriage return, then an
  // event with extra blanks around and between its words. The one event left must not carry any of
  // these into its numbers.
  ASSERT_TRUE(ParseInputScript("# a comment\r\n\r\n   \n  5  key  65 \r\n", &read, &error)) << error;
  ASSERT_EQ(read.events.size(), 1u);
  EXPECT_EQ(read.events[0].at, 5u);
  EXPECT_EQ(read.events[0].x, 65);
}

// Each text breaks one rule. Several values lie just past a limit: 160 and 220 for the pen, 256
// for a character code, and 18446744073709551616, one more than 64 bits can hold.
TEST(InputScript, MalformedLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* expected;  // the start of the message
  };
  const Case cases[] = {
      {"1 pen-down 5 5\nx pen-up 5 5\n", "line 2: 'x' is not a clock value"},
      {"-1 key 65\n", "line 1: '-1' is not a clock value"},
      {"18446744073709551616 key 65\n", "line 1: '18446744073709551616' is not a clock value"},
      {"12\n", "line 1: an event is missing"},
      {"12 tap 5 5\n", "line 1: unknown event 'tap'"},
      {"12 pen-down 5\n", "line 1: 'pen-down' takes an X and a Y"},
      {"12 pen-up 5 5 5\n", "line 1: 'pen-up' takes an X and a Y"},
      {"12 pen-move 160 5\n", "line 1: the pen position must be"},
      {"12 pen-move 5 220\n", "line 1: the pen position must be"},
      {"12 pen-move 5 -1\n", "line 1: the pen position must be"},
      {"12 button-down menu\n", "line 1: unknown button 'menu'"},
      {"12 button-up\n", "line 1: 'button-up' takes a button name"},
      {"12 key 256\n", "line 1: a character code is a number 0..255"},
      {"12 key A\n", "line 1: a character code is a number 0..255"},
      {"12 hotsync-down now\n", "line 1: 'hotsync-down' takes nothing"},
      {"\n# c\n20 key 1\n10 key 2\n", "line 4: the clock value 10 is before the previous line's 20"},
      {"5 end\n6 key 1\n", "line 2: nothing may follow 'end'"},
      {"5 key 1\nstart a.snap\n", "line 2: 'start' comes once, before the events"},
      {"start a.snap\nstart b.snap\n", "line 2: 'start' comes once"},
      {"start my file.snap\n", "line 1: 'start' takes one file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputScript read;
    // A value set beforehand shows whether a failed parse writes to its result. In the cases with
    // a valid start line before the bad one, "a.snap" must not replace it.
    read.start = "kept";
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &read, &error));
    // rfind with position 0 matches at the very beginning only, so the rest of the message may
    // vary.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    EXPECT_EQ(read.start, "kept");  // nothing is handed back from a refused script
  }
}

TEST(InputScript, AZeroByteInALineIsRefused) {
  InputScript read;
  std::string error;
  // The explicit length of 17 keeps the zero byte and what follows it: 8 bytes for the first line
  // and 9 for the second. Built without a length, the string would end after "7 key".
  EXPECT_FALSE(ParseInputScript(std::string("5 key 1\n7 key\0 2\n", 17), &read, &error));
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

// A relative name is joined to the script's own folder, not to the current one, so a script and
// its snapshot can move together. An absolute name is used unchanged.
TEST(InputScript, TheStartSnapshotIsFoundBesideTheScript) {
  InputScript script;
  script.start = "s.start";
  EXPECT_EQ(StartSnapshotPath("dir/sub/run.txt", script), "dir/sub/s.start");
  EXPECT_EQ(StartSnapshotPath("run.txt", script), "s.start");
  script.start = "/abs/s.start";
  EXPECT_EQ(StartSnapshotPath("dir/run.txt", script), "/abs/s.start");
  // A script without a start line gives an empty path, not the bare folder "dir/", so callers can
  // tell that there is no snapshot.
  script.start.clear();
  EXPECT_EQ(StartSnapshotPath("dir/run.txt", script), "");
}

}  // namespace
