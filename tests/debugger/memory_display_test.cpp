// "d" dumps, "e" writes, "dh" chunk headers and "k" stack crawls.
#include <algorithm>

#include "debugger_fixture.h"

namespace {

using MemoryDisplayTest = DebuggerTest;

TEST_F(MemoryDisplayTest, DumpModesAndContinuation) {
  for (uint32_t i = 0; i < 0x40; ++i) DevicePutByte(0x1000 + i, i);
  // Eight longs are 32 bytes. Seven fit on a line (28 bytes, $1c), so the eighth starts a second
  // line at 0000101c.
  EXPECT_EQ(Run("dd 1000 l8"),
            "00001000: 00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b \n"
            "0000101c: 1c1d1e1f \n");
  EXPECT_STREQ(GetVariable(*dbg, "_DumpMode"), "d");
  // With no address or mode given, "d" goes on from _NextDump in _DumpMode, so the order of the
  // Run calls matters: eight longs from $1000 left it at $1020.
  EXPECT_EQ(Run("d l1"), "00001020: 20212223 \n");  // continues, in mode d
  // Counts are hex like addresses: l18 is 24 words, twelve to a line, so the second line starts
  // $18 bytes on.
  std::string words = Run("dw 1000 l18");
  EXPECT_EQ(words,
            "00001000: 0001 0203 0405 0607 0809 0a0b 0c0d 0e0f 1011 1213 1415 1617 \n"
            "00001018: 1819 1a1b 1c1d 1e1f 2021 2223 2425 2627 2829 2a2b 2c2d 2e2f \n");
  DevicePutByte(0x1000, 0x80);
  DevicePutByte(0x1001, 'A');
  DevicePutByte(0x1002, 0x7F);
  std::string bytes = Run("db 1000 l3");
  // Three bytes fill 9 of the 52 hex columns and spaces fill the rest. $80 shows as a dot, but $7f
  // passes through as it is.
  EXPECT_EQ(bytes, "00001000: 80 41 7f " + std::string(52 - 9, ' ') + ".A\x7f\n");
  EXPECT_EQ(bytes.find(".A"), 10u + 52u);
  // A full line of 16 bytes takes 48 columns: the character column still starts at 52.
  std::string two_lines = Run("db 1000 l11");
  EXPECT_EQ(two_lines,
            "00001000: 80 41 7f 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f     .A\x7f.............\n"
            "00001010: 10 " + std::string(52 - 3, ' ') + ".\n");
  DevicePutByte(0x2000, 'h');
  DevicePutByte(0x2001, 'i');
  EXPECT_EQ(Run("da 2000 l5"), "00002000: hi...\n");
  EXPECT_STREQ(GetVariable(*dbg, "_NextDump"), "$2005");
  EXPECT_EQ(Run("da 2000 l-1"), "");  // a negative count dumps nothing but stores
  EXPECT_STREQ(GetVariable(*dbg, "_NextDump"), "$2000");
}

TEST_F(MemoryDisplayTest, DumpErrors) {
  // Counts are read as hex, so 200000 is 2097152 and above the limit of 1048576. A bare 5 without
  // the l is not taken as a length.
  struct Case {
    const char* line;
    const char* out;
  } cases[] = {
      {"d 1000 l0", "Error: Bad count \"0\"\n"},
      {"d 1000 lzz", "Error: Bad count \"zz\"\n"},
      {"d zz", "Error: Bad address \"zz\"\n"},
      {"d 1000 5", "Error: Invalid length\n"},
      {"d 1000 l200000", "Error: Bad count \"200000\" (at most 1048576 items)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  SetNumberVariable(*dbg, "_NextDump", 0);
  EXPECT_EQ(Run("set _NextDump"), "");
  EXPECT_EQ(Run("d"), "Error: Someone deleted the _NextDump variable!\n");
  // The variable's text fails to evaluate, so that error comes first, followed by the same message
  // as for a missing variable.
  SetVariable(*dbg, "_NextDump", "1/0");
  EXPECT_EQ(Run("d"), "Error: Evaluation error 2\nError: Someone deleted the _NextDump variable!\n");
  SetVariable(*dbg, "_NextDump", "$0");
  SetVariable(*dbg, "_DumpMode", "x");
  EXPECT_EQ(Run("d l1"), "Error: _DumpMode \"x\" is not a dump mode (a, b, w or d)\n");
  // The first letter decides: "wide" dumps as w, here one word.
  SetVariable(*dbg, "_DumpMode", "wide");
  EXPECT_EQ(Run("d l1"), "00000000: 0000 \n");
  SetVariable(*dbg, "_NumLines", "zz");
  EXPECT_EQ(Run("d"), "Error: _NumLines is screwed up\n");
}

TEST_F(MemoryDisplayTest, EnterWritesInEveryMode) {
  // The arguments are written without the space between them, so "hi there" becomes seven bytes.
  EXPECT_EQ(Run("ea 2000 hi there"), "");
  EXPECT_EQ(Run("da 2000 l7"), "00002000: hithere\n");
  EXPECT_EQ(Run("ew 2100 1 2"), "");
  EXPECT_EQ(DeviceGetWord(0x2100), 1u);
  EXPECT_EQ(DeviceGetWord(0x2102), 2u);
  EXPECT_EQ(Run("ed 2200 12345678 -1"), "");
  EXPECT_EQ(DeviceGetLong(0x2200), 0x12345678u);
  EXPECT_EQ(DeviceGetLong(0x2204), 0xFFFFFFFFu);
  // An error in the middle of the list: the values before it stay written, none after.
  struct Case {
    const char* line;
    // For "ew 2310 7 1 x 3", two words of two bytes are written from $2310, so next is $2314.
    uint32_t next;  // the address after the last value written (a 1)
  } errors[] = {
      {"eb 2300 1 x 3", 0x2301},
      {"ew 2310 7 1 x 3", 0x2314},
      {"ed 2320 5 1 x 3", 0x2328},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(Run(c.line), "Error: Invalid expression \"x\"\n") << c.line;
    // Values are stored high byte first, so the 1 sits in the last byte before next whatever the
    // width.
    EXPECT_EQ(DeviceGetByte(c.next - 1), 1u) << c.line;
    for (uint32_t a = c.next; a < c.next + 8; ++a) EXPECT_EQ(DeviceGetByte(a), 0u) << c.line;
  }
  EXPECT_EQ(DeviceGetWord(0x2310), 7u);
  EXPECT_EQ(DeviceGetLong(0x2320), 5u);
  EXPECT_EQ(Run("e 2400 1ff"), "");      // mode b by default: the low byte
  // $1ff is cut to $ff and the byte at $2401 keeps its zero, so the word reads $FF00.
  EXPECT_EQ(DeviceGetWord(0x2400), 0xFF00u);
  SetVariable(*dbg, "_EnterMode", "w");
  EXPECT_EQ(Run("e 2400 1ff"), "");
  EXPECT_EQ(DeviceGetWord(0x2400), 0x01FFu);
  SetVariable(*dbg, "_EnterMode", "q");
  EXPECT_EQ(Run("e 2400 5"), "");        // another letter writes nothing
  EXPECT_EQ(DeviceGetWord(0x2400), 0x01FFu);
  EXPECT_EQ(Run("e 2400"), "Error: not enough arguments\n");
  EXPECT_EQ(Run("eb zz 1"), "Error: Bad address \"zz\"\n");
  EXPECT_EQ(Run("ed 10c00000 1"), "");   // ROM ignores writes
  EXPECT_EQ(DeviceGetLong(0x10C00000), 0u);
}

TEST_F(MemoryDisplayTest, HeapChunk) {
  // "dh" gets the handle's address and reads the chunk's address from it; the top bit is dropped,
  // giving $3100. The header lies in the six bytes before that: size, owner, flags, offset.
  DevicePutLong(0x3000, 0x80003100);  // the master pointer, top bit set
  DevicePutWord(0x3100 - 6, 0x0020);
  DevicePutByte(0x3100 - 4, 0x01);
  DevicePutByte(0x3100 - 3, 0x02);
  DevicePutWord(0x3100 - 2, 0x8001);
  const char* header =
      "handle:    $3000\npointer:   $3100\nsize:      $20 (32)\nadj. size: $18 (24)\n"
      "lockOwner: $1\nflags:     $2\nhOffset:   $8001\n";
  EXPECT_EQ(Run("dh 3000"), header);
  // "-d" adds a dump of the adjusted size, $20 - 8 = $18 bytes: one line of sixteen and one of
  // eight, which leaves _NextDump at $3118.
  std::string with_data = Run("dh -d 3000");
  EXPECT_EQ(with_data.rfind(header, 0), 0u);
  EXPECT_NE(with_data.find("\n00003100: 00 00"), std::string::npos) << with_data;
  EXPECT_NE(with_data.find("00003110: 00 00 00 00 00 00 00 00 "), std::string::npos) << with_data;
  EXPECT_STREQ(GetVariable(*dbg, "_NextDump"), "$3118");
  EXPECT_EQ(Run("dh"), "Error: incorrect number of arguments\n");
  EXPECT_EQ(Run("dh -d"), "Error: incorrect number of arguments\n");
  EXPECT_EQ(Run("dh zz"), "Error: invalid address\n");
}

TEST_F(MemoryDisplayTest, StackCrawl) {
  const char* heading = "FramePtr Parameters                              Return Address\n";
  EXPECT_EQ(Run("k"), heading);  // A6 = 0
  // A6 points at a frame: the caller's A6 at +0, the return address at +4, then the parameters,
  // shown as eight words from +8.
  FakeRegisters().a[6] = 0x10001000;
  DevicePutLong(0x10001000, 0x10001100);  // the caller's frame
  DevicePutLong(0x10001004, 0x10C0C2C6);  // returns into SysAppLaunch
  DevicePutWord(0x10001008, 0x1234);
  // Callers' frames lie at higher addresses, since the stack grows down, so a link to $10000800
  // from $10001100 can't lead to one.
  DevicePutLong(0x10001100, 0x10000800);  // falls: the crawl stops after this frame
  DevicePutLong(0x10001104, 0x00004000);
  EXPECT_EQ(Run("k"), std::string(heading) +
                          "10001000 1234 0000 0000 0000 0000 0000 0000 0000 SysAppLaunch + $8\n"
                          "10001100 0000 0000 0000 0000 0000 0000 0000 0000 $4000\n");
  DevicePutLong(0x10001000, 0x10000F00);  // a falling chain: one line
  EXPECT_EQ(Run("k"), std::string(heading) +
                          "10001000 1234 0000 0000 0000 0000 0000 0000 0000 SysAppLaunch + $8\n");
  // A chain rising through all of memory is cut off.
  for (uint32_t f = 0x10001000; f < 0x10001000 + 1100 * 16; f += 16) DevicePutLong(f, f + 16);
  std::string crawl = Run("k");
  // The heading, 1000 frames and the error line; the chain has 1100 links, so the limit is what
  // ends the crawl.
  EXPECT_EQ(std::count(crawl.begin(), crawl.end(), '\n'), 1 + 1000 + 1);
  EXPECT_NE(crawl.find("Error: stack crawl stopped after 1000 frames\n"), std::string::npos);
}

}  // namespace
