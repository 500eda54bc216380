// Symbol tables: trap names, the ROM rows, application modules, "ln" and "ds".
#include "debugger/symbols.h"

#include <fstream>

#include "debugger_fixture.h"
#include "shared_data.h"
#include "temp_dir.h"

namespace {

class SymbolsTest : public DebuggerTest {
 protected:
  // The ROM rows are shared by the whole process, so a map loaded by one test would otherwise
  // still be there for the next.
  void TearDown() override { ResetRomSymbolTable(); }
};

TEST(TrapNames, KnownSlotsAndEmptyOnes) {
  struct Case {
    uint32_t word;
    const char* name;
  } cases[] = {
      {0xA000, "MemInit"},      {0xA08C, "SysReset"},    {0xA08E, "SysAppLaunch"},
      {0xA08F, "SysAppStartup"}, {0xA0F7, "TimGetTicks"}, {0xA11D, "EvtGetEvent"},
      {0xA192, "FrmAlert"},     {0xA220, "WinDrawChars"}, {0xA233, "SndDoCmd"},
      {0xA2B6, "LastTrapNumber"},
  };
  for (const Case& c : cases) EXPECT_STREQ(TrapName(c.word), c.name) << std::hex << c.word;
  // $A2B7 is the first word past the last name. $1A000 has a valid low half, so the whole value
  // has to be checked, not just its low 16 bits.
  for (uint32_t w : {0xA2B7u, 0xA3FFu, 0xA400u, 0x9FFFu, 0x1234u, 0xFFFFu, 0x1A000u})
    EXPECT_EQ(TrapName(w), nullptr) << std::hex << w;
}

TEST(TrapNames, GeneratedTableMatchesTheTrapList) {
  REQUIRE_SHARED_DATA();
  std::ifstream in(SharedDataDir() / "data" / "trap-names.txt");
  std::string name;
  uint32_t word = 0xA000;
  while (in >> name) {
    ASSERT_STREQ(TrapName(word), name.c_str()) << std::hex << word;
    ++word;
  }
  // 695 names end at $A2B6. The count also fails the test if the file can't be read, when the loop
  // compares nothing.
  EXPECT_EQ(word, 0xA000u + 695);
}

// "ln" shows the nearest symbol at or below the address and the next one above: $10c0c2c6 is 8
// past SysAppLaunch at $10c0c2be and $3b0 short of SysAppStartup. The last symbol, at $10c7ffff,
// has nothing above it, so the answer there is unknown.
TEST_F(SymbolsTest, ListNear) {
  struct Case {
    const char* line;
    const char* out;
  } cases[] = {
      {"ln 10c0c2c6", "SysAppLaunch + $8, SysAppStartup - $3b0\n"},
      {"ln 10c00000", "ROMBaseAddress + $0, InitStage1 - $31e\n"},
      {"ln 10c7fffe", "ToDoChangeRecord + $3de2, ROMEndAddress - $1\n"},
      {"ln 10c7ffff", "<unknown>\n"},
      {"ln 10c80000", "<unknown>\n"},
      {"ln 1000", "<unknown>\n"},
      {"ln 10bfffff", "<unknown>\n"},
      {"ln SysAppLaunch", "SysAppLaunch + $0, SysAppStartup - $3b8\n"},
      {"ln zz9", "Error: invalid address\n"},
      {"ln 1 2", "Error: too many arguments\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  FakeRegisters().pc = 0x10C0B37A;
  EXPECT_EQ(Run("ln"), "SysReset + $2, SysAppLaunch - $f44\n");
}

TEST_F(SymbolsTest, NamesAndValues) {
  EXPECT_EQ(FindSymbolValue(*dbg, "sysapplaunch"), 0x10C0C2BEu);
  EXPECT_EQ(FindSymbolValue(*dbg, "ROMENDADDRESS"), 0x10C7FFFFu);
  EXPECT_EQ(FindSymbolValue(*dbg, "NoSuchRoutine"), 0u);
  EXPECT_EQ(SymbolNameAt(*dbg, 0x10C0C2BE), "SysAppLaunch");
  // Unlike "ln", this names exact addresses only: two bytes past a symbol gives the plain hex
  // address.
  EXPECT_EQ(SymbolNameAt(*dbg, 0x10C0C2C0), "$10c0c2c0");
  EXPECT_EQ(SymbolNameAt(*dbg, 0x10C7FFFF), "ROMEndAddress");
  EXPECT_EQ(SymbolNameAt(*dbg, 0), "$0");
}

// LINK A6 at `at`, some words, RTS, then a length byte and the name with its zero byte.
void PutRoutine(uint32_t at, const std::string& name, uint8_t length_byte, int body_words = 1,
                int extra_rts_before = 0) {
  uint32_t a = at;
  DevicePutWord(a, 0x4E56), a += 2;
  DevicePutWord(a, 0xFFF0), a += 2;
  for (int i = 0; i < body_words; ++i) DevicePutWord(a, 0x4E71), a += 2;
  for (int i = 0; i < extra_rts_before; ++i) DevicePutWord(a, 0x4E75), a += 2;
  DevicePutWord(a, 0x4E75), a += 2;
  // The length byte is written as given, not worked out from the name, so a test can pass a wrong
  // one.
  DevicePutByte(a++, length_byte);
  for (char c : name) DevicePutByte(a++, uint8_t(c));
  DevicePutByte(a, 0);
}

TEST_F(SymbolsTest, ScanCodeFindsNamedRoutines) {
  const uint32_t start = 0x10001000;
  // $85 is the length 5 with the top bit set; the scan also accepts lengths without that bit, such
  // as the $05 of "Inner".
  PutRoutine(start + 0x10, "Start", 0x85);
  auto entries = ScanCodeSymbols(start, 0x40);
  // The scan adds a row for the start of the code and one for its end, just past the last byte, so
  // one routine gives three rows.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].address, start);
  EXPECT_EQ(entries[0].name, "Code1ResourceStart");
  EXPECT_EQ(entries[1].address, start + 0x10);
  EXPECT_EQ(entries[1].name, "Start");
  EXPECT_EQ(entries[2].address, start + 0x40);
  EXPECT_EQ(entries[2].name, "Code1ResourceEnd");
}

TEST_F(SymbolsTest, ScanCodeSkipsRoutinesWithoutAMatchingName) {
  const uint32_t start = 0x10002000;
  PutRoutine(start, "Twice", 0x05, 1, 2);      // two RTS before the named one: not listed
  PutRoutine(start + 0x40, "Once", 0x04, 1, 1);  // one RTS before: still found
  PutRoutine(start + 0x80, "Wrong", 0x07);     // length byte does not match
  PutRoutine(start + 0xC0, "Last", 0x84);
  auto entries = ScanCodeSymbols(start, 0x100);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Code1ResourceStart", "Once", "Last", "Code1ResourceEnd"}));
}

TEST_F(SymbolsTest, ScanCodeStopsAtTheNextLinkAndAtTheEndOfCode) {
  const uint32_t start = 0x10003000;
  // A LINK whose RTS lies beyond the next LINK, and a routine whose RTS lies past the end.
  DevicePutWord(start, 0x4E56);
  // From the LINK at start, the scan meets the LINK of "Inner" before an RTS and gives up on the
  // first; otherwise the name would be listed twice.
  PutRoutine(start + 4, "Inner", 0x05);
  // LINK and eight body words put the RTS at $40 + 4 + 16 = $54, past the $48 bytes scanned.
  PutRoutine(start + 0x40, "Outside", 0x07, 8);
  auto entries = ScanCodeSymbols(start, 0x48);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Code1ResourceStart", "Inner", "Code1ResourceEnd"}));
  // Code at the very top of the address space does not wrap around.
  auto top = ScanCodeSymbols(0xFFFFFFF0, 0x10);
  EXPECT_EQ(top.size(), 2u);
  // $FFFFFFF0 + $10 wraps to 0 in 32 bits, so the end row's address is 0.
  EXPECT_EQ(top.back().address, 0u);
}

TEST_F(SymbolsTest, ModulesComeBeforeTheRomAndDumpWithDs) {
  EXPECT_EQ(Run("ds"), "No active module to dump symbols for\n");
  const uint32_t start = 0x10004000;
  // This name is in the ROM rows too: while the module is there, lookups give its address, and
  // after its removal the ROM's again.
  PutRoutine(start + 0x10, "SysAppLaunch", 0x0C);
  PutRoutine(start + 0x30, "PilotMain", 0x09);
  SymbolModule* m = AddSymbolModule(*dbg, 0x1234, start, 0x60);
  dbg->active_module = m;
  EXPECT_EQ(FindSymbolValue(*dbg, "sysapplaunch"), start + 0x10);
  EXPECT_EQ(SymbolNameAt(*dbg, start + 0x30), "PilotMain");
  EXPECT_EQ(SymbolNameAt(*dbg, start + 0x32), "$10004032");
  EXPECT_EQ(Run("ln 10004034"), "PilotMain + $4, Code1ResourceEnd - $2c\n");
  EXPECT_EQ(Run("ln 10004000"), "Code1ResourceStart + $0, SysAppLaunch - $10\n");
  EXPECT_EQ(Run("ln 10004060"), "<unknown>\n");
  EXPECT_EQ(Run("ds"),
            "Database id $00001234, 4 symbols\n"
            "$10004000  Code1ResourceStart\n"
            "$10004010  SysAppLaunch\n"
            "$10004030  PilotMain\n"
            "$10004060  Code1ResourceEnd\n");
  // Removing the active module also clears active_module, which would otherwise point at a module
  // no longer listed.
  RemoveSymbolModule(*dbg, m);
  EXPECT_EQ(dbg->active_module, nullptr);
  EXPECT_EQ(FindSymbolValue(*dbg, "sysapplaunch"), 0x10C0C2BEu);
}

TEST_F(SymbolsTest, RomSymbolMapFromAFile) {
  TempDirectory dir;
  // Addresses may be bare or start with 0x or $, and a line may end in CR LF or lack a name. Five
  // rows in mixed order give four, because the second one at 10C00200 is dropped.
  std::ofstream(dir.path() / "pilot.sym") << "# map of the ROM build\n"
                                             "10C7FFFF ROMEndAddress\n"
                                             "0x10C00000 ROMBaseAddress\n"
                                             "$10C00200 BootStep\r\n"
                                             "10C00300\n"
                                             "10C00200 Duplicate\n";
  EXPECT_EQ(LoadRomSymbolMapIfPresent(), "pilot.sym");
  const auto& rows = RomSymbolTable();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].name, "BootStep");  // sorted; the first of two rows at one address kept
  EXPECT_EQ(rows[2].name, "");
  // The row without a name still counts as the next symbol, so nothing stands before "- $fc"
  // ($10c00300 - $10c00204).
  EXPECT_EQ(Run("ln 10c00204"), "BootStep + $4,  - $fc\n");
  // A loaded map replaces the built-in rows rather than adding to them.
  EXPECT_EQ(FindSymbolValue(*dbg, "SysAppLaunch"), 0u);

  std::string error;
  // The first line is good and the second is not, so the load fails midway and row A must not get
  // into the table.
  std::ofstream(dir.path() / "bad.sym") << "10C00000 A\nxyz B\n";
  EXPECT_FALSE(LoadRomSymbolMap("bad.sym", &error));
  EXPECT_NE(error.find("bad.sym:2"), std::string::npos) << error;
  EXPECT_FALSE(LoadRomSymbolMap("missing.sym", &error));
  EXPECT_EQ(RomSymbolTable().size(), 4u);  // a failed load keeps the rows
}

}  // namespace
