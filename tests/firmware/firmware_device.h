// Running the demo firmware in the emulator from a test: start-up, waiting for the screen,
// reading text off the LCD with the firmware's own font, and calling the firmware's system
// calls from the host the way the application loader does.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/emulator.h"
#include "eventually.h"
#include "cpu/cpu.h"
#include "hardware/host_access.h"
#include "hardware/lcd.h"
#include "hardware/memory.h"
#include "temp_dir.h"

namespace firmware_test {

inline std::filesystem::path BuiltFile(const char* name) {
  return std::filesystem::path(TANDEMO_BINARY_DIR) / "firmware" / name;
}

// The screen as text rows of the firmware's 6 x 8 cells (26 columns, 20 rows); cells that
// match no glyph read as '?'. Inverse cells read as their character.
std::string ScreenRow(const uint8_t frame[LcdFrameBytes], int row);
std::vector<std::string> ScreenRows(const uint8_t frame[LcdFrameBytes]);
std::string ScreenDump(const uint8_t frame[LcdFrameBytes]);
bool Pixel(const uint8_t frame[LcdFrameBytes], int x, int y);
// The screen, read between two instructions while the device runs (as it stands when stopped).
LcdPicture ReadScreenBetweenInstructions(uint8_t frame[LcdFrameBytes]);


// Runs the firmware from reset in a fresh folder; skips the test when the firmware was not
// built or the CPU core cannot run it yet.
class FirmwareTest : public ::testing::Test {
 protected:
  void StartFirmware(uint32_t ram_kb = 1024);
  void TearDown() override;

  // The current screen text, one string per row.
  std::vector<std::string> Rows();
  std::string Row(int row) { return Rows()[size_t(row)]; }
  // Waits until row `row` contains `text`; on failure the screen is in the message.
  ::testing::AssertionResult WaitForRow(int row, const std::string& text, double seconds = 30);
  ::testing::AssertionResult WaitForText(const std::string& text, double seconds = 30);
  std::string Dump();

  // Stops the running firmware at its next system call (TRAP #15), as the loader does.
  ::testing::AssertionResult StopAtSystemCall();
  // With the firmware stopped on a TRAP #15: runs one system call with the given argument
  // words (pushed last first, as a Palm OS caller does), restores the registers and the
  // patched words, and returns D0. Fails when the call does not come back.
  uint32_t CallTrap(uint16_t trap, const std::vector<std::pair<int, uint32_t>>& args,
                    bool* returned = nullptr);

  std::unique_ptr<TempDirectory> dir_;
  bool started_ = false;
};

// Stores `value` into the device word at `address` behind the bank's back (ROM too).
void PatchWord(uint32_t address, uint16_t value);

}  // namespace firmware_test
