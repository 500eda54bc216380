// The built firmware image and demo application as files, and the check that keeps
// instructions the 68000 lacks out of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "firmware_device.h"
#include "prc_image.h"

namespace firmware_test {
namespace {

std::vector<uint8_t> ReadBuilt(const char* name) {
  auto path = BuiltFile(name);
  // An unbuilt file gives an empty vector, which the tests take as the reason to skip.
  if (!std::filesystem::exists(path)) return {};
  return ReadFile(path);
}

TEST(FirmwareImage, IsAWholeRomWithResetVectorsAndSysAppLaunchInPlace) {
  auto rom = ReadBuilt("demo.rom");
  if (rom.empty()) GTEST_SKIP() << "demo firmware not built";
  ASSERT_EQ(rom.size(), 524288u);
  // On reset the 68000 loads its supervisor stack pointer from address 0 and its PC from address
  // 4.
  uint32_t ssp = Get32(rom, 0), pc = Get32(rom, 4);
  EXPECT_GE(ssp, 0x10000000u);
  // The upper limit is inclusive because a push decrements first: a stack pointer of 0x10010000
  // writes its first word just below it.
  EXPECT_LE(ssp, 0x10010000u);  // inside the smallest RAM
  EXPECT_EQ(ssp % 2, 0u);
  // The ROM is addressed from 0x10C00000, and its 0x80000 bytes end at 0x10C80000. Code cannot
  // start in the first 8 bytes, which hold the two vectors.
  EXPECT_GE(pc, 0x10C00008u);
  EXPECT_LT(pc, 0x10C80000u);
  EXPECT_EQ(pc % 2, 0u);
  EXPECT_EQ(Get16(rom, 0xC2BE), 0x4E56u);  // SysAppLaunch starts with LINK A6
}

// Routine names as debuggers find them: after a LINK A6, the first RTS followed by a
// length byte (top bit set) and that many characters and a zero byte.
std::vector<std::string> RoutineNames(const std::vector<uint8_t>& code, size_t* links) {
  std::vector<std::string> names;
  *links = 0;
  // Instructions lie on even addresses, so words are enough. Nothing is decoded: an operand that
  // happens to equal the LINK opcode would count as a routine too.
  for (size_t l = 0; l + 1 < code.size(); l += 2) {
    if (Get16(code, l) != 0x4E56) continue;
    ++*links;
    // The search ends at the next LINK, so a routine without a name cannot take its neighbour's.
    for (size_t i = l + 2; i + 1 < code.size() && Get16(code, i) != 0x4E56; i += 2) {
      if (Get16(code, i) != 0x4E75 || i + 2 >= code.size()) continue;
      // The low seven bits are the length: 0x88 announces the eight characters of "DrawLine".
      size_t length = code[i + 2] & 0x7F;
      std::string text;
      // The cap of 128 is one more than seven bits can announce, so an overlong run of bytes never
      // passes the length test.
      for (size_t k = i + 3; k < code.size() && code[k] && text.size() < 128; ++k)
        text += char(code[k]);
      if ((code[i + 2] & 0x80) && text.size() == length) names.push_back(text);
      // Only the first RTS that has a byte after it is looked at; if no valid name follows, the
      // routine is counted in links but adds no name.
      break;
    }
  }
  return names;
}

TEST(DemoApplication, IsAResourceDatabaseWhoseRoutinesAllCarryTheirNames) {
  auto prc = ReadBuilt("hello.prc");
  if (prc.empty()) GTEST_SKIP() << "demo application not built";
  ASSERT_GE(prc.size(), 78u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(prc.data())), "Hello");
  EXPECT_EQ(Get16(prc, 32) & 1, 1u);  // resource database
  EXPECT_EQ(std::string(prc.begin() + 60, prc.begin() + 64), "appl");
  size_t count = Get16(prc, 76);
  ASSERT_GE(count, 1u);
  // The list of 10-byte entries follows the 78-byte header and has to fit in the file before any
  // entry is read.
  ASSERT_LE(78 + 10 * count, prc.size());
  std::vector<uint8_t> code;
  for (size_t r = 0; r < count; ++r) {
    size_t e = 78 + 10 * r;
    size_t offset = Get32(prc, e + 6);
    // A resource has no stored length: it ends where the next one starts. The next entry's offset
    // is at e + 10 + 6, and the last resource runs to the end of the file.
    size_t end = r + 1 < count ? Get32(prc, e + 16) : prc.size();
    ASSERT_LE(offset, end);
    ASSERT_LE(end, prc.size());
    if (std::string(prc.begin() + long(e), prc.begin() + long(e) + 4) == "code" &&
        Get16(prc, e + 4) == 1)
      code.assign(prc.begin() + long(offset), prc.begin() + long(end));
  }
  ASSERT_FALSE(code.empty()) << "no code resource 1";
  EXPECT_EQ(Get16(code, 0), 0x4E56u) << "the entry routine sets up a frame";
  size_t links = 0;
  auto names = RoutineNames(code, &links);
  std::set<std::string> found(names.begin(), names.end());
  EXPECT_EQ(found, (std::set<std::string>{"HelloMain", "DrawLine", "DrawCounter",
                                          "FormatNumber", "IsExitKey"}));
  // The set above hides repeats, so the plain count is compared as well: a frame without a name
  // makes names shorter than links.
  EXPECT_EQ(names.size(), links) << "every routine with a frame is named";
}

// Assembles `source` for the 68040 and runs the check on the object.
int CheckAssembled(const std::string& source, std::string* output) {
  TempDirectory dir;
  {
    std::FILE* f = std::fopen("fixture.s", "w");
    std::fputs(source.c_str(), f);
    std::fclose(f);
  }
  std::string as = std::string(M68K_AS) + " -m68040 fixture.s -o fixture.o 2>&1";
  // An assembler failure returns -1, which neither test expects, so a fixture that does not
  // assemble cannot pass for a verdict of the check.
  if (std::system(as.c_str()) != 0) return -1;
  std::string run = std::string(CHECK68000) + " " + M68K_OBJDUMP + " fixture.o 2>&1";
  std::FILE* p = popen(run.c_str(), "r");
  char buffer[512];
  output->clear();
  while (std::fgets(buffer, sizeof buffer, p)) *output += buffer;
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCrossTools() {
  // CMake leaves a value ending in NOTFOUND when it cannot find a program, so the text of the path
  // tells whether the tool exists.
  return std::string(M68K_AS).find("NOTFOUND") == std::string::npos &&
         std::string(M68K_OBJDUMP).find("NOTFOUND") == std::string::npos &&
         std::string(M68K_AS).size() > 0;
}

TEST(InstructionCheck, RejectsWhatOnlyLaterProcessorsHave) {
  if (!HaveCrossTools()) GTEST_SKIP() << "m68k cross tools not found";
  const char* later[] = {
      "muls.l %d0,%d1",                     // 32-bit multiply
      "divu.l %d2,%d3",                     // 32-bit divide
      "extb.l %d0",                         // EXTB
      "link.l %a6,#-8",                     // LINK.L
      "movec %d0,%vbr",                     // MOVEC (68010)
      "rtd #4",                             // RTD (68010)
      "bra.l x",                            // 32-bit branch
      "bsr.l x",                            // 32-bit subroutine call
      "move.l (%a0,%d0.w*4),%d1",           // scaled index
      "move.l ([4,%a0],%d0.w,8),%d1",       // memory indirect
      "move.l (%pc,%d0.l*2),%d1",           // scaled index from the PC
      "bfextu %d0{#1:#4},%d1",              // bit fields
      "cas.l %d0,%d1,(%a0)",                // compare and swap
      "chk.l %d0,%d1",                      // CHK.L
  };
  for (const char* instruction : later) {
    std::string out;
    // The label x gives the branch fixtures a target, and the trailing nop keeps the tested
    // instruction from being the last in the object.
    int status = CheckAssembled(std::string("x:\tnop\n\t") + instruction + "\n\tnop\n", &out);
    EXPECT_EQ(status, 1) << instruction << "\n" << out;
    // Status 1 alone could come from a tool that failed to run, so the message has to be there
    // too.
    EXPECT_NE(out.find("the 68000 does not have"), std::string::npos) << instruction;
  }
}

TEST(InstructionCheck, AcceptsPlain68000CodeWithTrapWordsAndRoutineNames) {
  if (!HaveCrossTools()) GTEST_SKIP() << "m68k cross tools not found";
  std::string out;
  // The word after the trap and the name bytes after RTS are data inside the code section. The
  // check has to let them pass, whatever instructions they would disassemble to.
  int status = CheckAssembled(
      "f:\tlink.w %a6,#-4\n"
      "\tmuls.w %d0,%d1\n\tdivu.w %d2,%d3\n\tmove.l 4(%a0,%d0.w),%d1\n"
      "\tmove.w (%pc,%d1.w),%d2\n\tbsr.w f\n\tbeq.s f\n\tdbra %d0,f\n"
      "\ttrap #15\n\t.word 0xA11D\n"
      "\tunlk %a6\n\trts\n"
      "__name_f:\t.byte 0x81\n\t.ascii \"f\"\n\t.byte 0\n\t.balign 2\n"
      "g:\tmovem.l %d0-%d7/%a0-%a6,-(%sp)\n\tstop #0x2000\n\trte\n",
      &out);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace firmware_test
