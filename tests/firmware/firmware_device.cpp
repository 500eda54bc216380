/*
 * Starts the firmware image in the emulator, turns its LCD frames back into text and makes system
 * calls on its behalf. Tests call StartFirmware first; the waiting functions then poll Rows, which
 * takes a frame between two instructions and matches every cell against the font. For system calls
 * the device must first be halted by StopAtSystemCall, because CallTrap borrows the TRAP #15 at
 * the current PC and puts the registers and code words back afterwards. TearDown halts the device
 * before its folder goes.
 */
#include "firmware_device.h"

#include <sstream>

#include "../../firmware/font5x7.h"

namespace firmware_test {

namespace {
// 26 cells of 6 pixels after the 2-pixel margin end at pixel 158, and 20 rows of 8 fill 160 lines.
constexpr int CellWidth = 6, CellHeight = 8, TextLeft = 2, Columns = 26, TextRows = 20;
}

bool Pixel(const uint8_t frame[LcdFrameBytes], int x, int y) {
  // Pixels are packed eight to a byte with the leftmost in the top bit: x = 10 is bit 5 of the
  // row's second byte.
  return (frame[y * (LcdWidth / 8) + x / 8] >> (7 - x % 8)) & 1;
}

std::string ScreenRow(const uint8_t frame[LcdFrameBytes], int row) {
  std::string text;
  for (int column = 0; column < Columns; ++column) {
    int x0 = TextLeft + column * CellWidth, y0 = row * CellHeight;
    char found = '?';
    // All glyphs are tried in normal video before any inverse one, so a blank cell reads as a
    // space at once and a solid one as an inverse space. The first match ends both loops.
    for (int inverse = 0; inverse < 2 && found == '?'; ++inverse) {
      for (int c = FONT_FIRST; c <= FONT_LATIN1_LAST && found == '?'; ++c) {
        if (c > FONT_LAST && c < FONT_LATIN1_FIRST) continue;
        const unsigned char* glyph =
            c <= FONT_LAST ? Font5x7[c - FONT_FIRST] : Font5x7Latin1[c - FONT_LATIN1_FIRST];
        bool match = true;
        for (int y = 0; y < CellHeight && match; ++y)
          for (int x = 0; x < CellWidth && match; ++x) {
            // A glyph row keeps its five pixels in bits 4 to 0, leftmost first. The sixth column
            // and the lines from FONT_ROWS down are spacing and must be unlit, or lit in an
            // inverse cell.
            bool on = y < FONT_ROWS && x < 5 && ((glyph[y] >> (4 - x)) & 1);
            match = Pixel(frame, x0 + x, y0 + y) == (on != (inverse != 0));
          }
        if (match) found = char(c);
      }
    }
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> ScreenRows(const uint8_t frame[LcdFrameBytes]) {
  std::vector<std::string> rows;
  for (int r = 0; r < TextRows; ++r) rows.push_back(ScreenRow(frame, r));
  return rows;
}

std::string ScreenDump(const uint8_t frame[LcdFrameBytes]) {
  std::ostringstream out;
  for (const auto& row : ScreenRows(frame)) out << '|' << row << "|\n";
  return out.str();
}

void FirmwareTest::StartFirmware(uint32_t ram_kb) {
  auto rom = BuiltFile("demo.rom");
  // GTEST_SKIP returns from this function only, so a caller with more to do must check IsSkipped
  // afterwards.
  if (!std::filesystem::exists(rom)) GTEST_SKIP() << "demo firmware not built (no m68k tools)";
  dir_.reset();  // a test may start the firmware more than once
  dir_ = std::make_unique<TempDirectory>();
  SetRomFileName(rom.c_str());
  ASSERT_EQ(EmulatorInit(ram_kb), 0);
  uint64_t before = CpuInstructionCount();
  EmulatorGo();
  // Set as soon as the device runs, so that TearDown halts it even when the test is skipped below.
  started_ = true;
  // The count grows when the run loop returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EmulatorStop();
  if (CpuInstructionCount() == before)
    GTEST_SKIP() << "the CPU core is still a placeholder (no instruction runs)";
  EmulatorGo();
}

void FirmwareTest::TearDown() {
  if (started_) {
    EmulatorStop();
    // Vector 47 is TRAP #15 (32 + 15). Clearing the catch keeps one test's setting from halting
    // the firmware in the next.
    SetExceptionCatch(47, 0);
  }
  dir_.reset();
}

LcdPicture ReadScreenBetweenInstructions(uint8_t frame[LcdFrameBytes]) {
  // The test reads the screen between two of the device's instructions while it runs, so
  // that it never sees a row half drawn; a stopped device is read as it stands.
  LcdPicture picture = LcdPicture::NoPicture;
  // If the running device cannot be paused within the limit, the frame is read directly instead.
  if (!EmulatorIsStopped() && EmulatorRunPaused([&] { picture = ReadLcdFrame(frame); }, 2000))
    return picture;
  return ReadLcdFrame(frame);
}

std::vector<std::string> FirmwareTest::Rows() {
  uint8_t frame[LcdFrameBytes] = {};
  if (ReadScreenBetweenInstructions(frame) != LcdPicture::Frame)
    return std::vector<std::string>(TextRows);
  // Text is decoded only after the device has been let go again, so the slow glyph matching does
  // not hold it up.
  return ScreenRows(frame);
}

std::string FirmwareTest::Dump() {
  uint8_t frame[LcdFrameBytes] = {};
  if (ReadScreenBetweenInstructions(frame) != LcdPicture::Frame) return "(display off)\n";
  return ScreenDump(frame);
}

::testing::AssertionResult FirmwareTest::WaitForRow(int row, const std::string& text,
                                                    double seconds) {
  if (Eventually([&] { return Row(row).find(text) != std::string::npos; }, seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " never showed \"" << text
                                       << "\"; screen:\n" << Dump();
}

::testing::AssertionResult FirmwareTest::WaitForText(const std::string& text, double seconds) {
  auto shows = [&] {
    for (const auto& r : Rows())
      if (r.find(text) != std::string::npos) return true;
    return false;
  };
  if (Eventually(shows, seconds)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen never showed \"" << text << "\":\n"
                                       << Dump();
}

void PatchWord(uint32_t address, uint16_t value) {
  uint16_t* p = DeviceTranslate(address);
  ASSERT_NE(p, nullptr) << std::hex << address;
  *p = value;
  // Host storage may hold device words byte-swapped. Reading back through the device shows which:
  // if 0x4E75 comes back as 0x754E, the swapped form is stored instead.
  if (DeviceGetWord(address) != value) *p = uint16_t(value << 8 | value >> 8);
}

::testing::AssertionResult FirmwareTest::StopAtSystemCall() {
  SetExceptionCatch(47, 1);
  bool stopped = Eventually([] { return EmulatorIsStopped(); }, 30);
  // Disarmed on success and on timeout alike, so that the system calls made later run through.
  SetExceptionCatch(47, 0);
  if (!stopped) {
    EmulatorStop();
    return ::testing::AssertionFailure() << "the firmware made no system call";
  }
  if (EmulatorGetRunState() != RunException + 47)
    return ::testing::AssertionFailure() << "stopped with run state " << EmulatorGetRunState();
  return ::testing::AssertionSuccess();
}

uint32_t FirmwareTest::CallTrap(uint16_t trap, const std::vector<std::pair<int, uint32_t>>& args,
                                bool* returned) {
  RegisterSnapshot saved{}, work{};
  GetCpuRegisters(&saved);
  work = saved;
  uint32_t pc = saved.pc;
  // Arguments: pushed in reverse so that the first one ends up at the stack pointer.
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    // For {2, 0}, {4, id}, {2, 0x11} the stack pointer drops by 2, 4 and 2: the last argument goes
    // in first and the first ends up lowest, 8 bytes down.
    work.a[7] -= uint32_t(it->first);
    if (it->first == 4)
      DevicePutLong(work.a[7], it->second);
    else
      DevicePutWord(work.a[7], it->second);
  }
  uint16_t word1 = uint16_t(DeviceGetWord(pc + 2)), word2 = uint16_t(DeviceGetWord(pc + 4));
  // The PC stands on the TRAP #15, whose next word selects the call. Replacing that word and
  // putting a breakpoint behind it makes a one-call program out of the firmware's own code.
  PatchWord(pc + 2, trap);
  PatchWord(pc + 4, BreakpointWord);
  SetCpuRegisters(&work);
  EmulatorGo();
  bool back = Eventually([] { return EmulatorIsStopped(); }, 30);
  if (!back) EmulatorStop();
  RegisterSnapshot after{};
  GetCpuRegisters(&after);
  // Any other stop, such as an exception inside the call, does not count as a return; D0 is a
  // result only when this holds.
  back = back && EmulatorGetRunState() == RunBreakpoint && after.pc == pc + 4;
  // The saved PC points at the TRAP again, so once the words are back too, the firmware can make
  // its own interrupted call or serve another CallTrap.
  SetCpuRegisters(&saved);
  PatchWord(pc + 2, word1);
  PatchWord(pc + 4, word2);
  if (returned) *returned = back;
  return after.d[0];
}

}  // namespace firmware_test
