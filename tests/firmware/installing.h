// A firmware test that drives the firmware's database calls from the host, as the
// application loader does: stopped on a system call, the file shown at 0x00010006.
#pragma once
#include "firmware_device.h"
#include "prc_image.h"

namespace firmware_test {

constexpr uint16_t TrapFind = 0xA045, TrapDelete = 0xA042, TrapCreate = 0xA07F,
                   TrapLaunch = 0xA08E;
constexpr uint32_t ImageAddress = 0x00010006;

inline std::vector<uint8_t> Hello() { return ReadFile(BuiltFile("hello.prc")); }

class InstallingTest : public FirmwareTest {
 protected:
  // Starts the firmware, waits for the home screen and stops at a system call.
  void Start(uint32_t ram_kb = 1024) {
    StartFirmware(ram_kb);
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
    ASSERT_TRUE(StopAtSystemCall());
  }
  void TearDown() override {
    SetHostWindow(nullptr, 0);
    FirmwareTest::TearDown();
  }
  // Shows `file` to the device and runs one call; the result is D0.
  uint32_t Call(uint16_t trap, const std::vector<std::pair<int, uint32_t>>& args,
                const std::vector<uint8_t>& file = {}) {
    block_ = ImageBlock(file);
    SetHostWindow(file.empty() ? nullptr : block_.data(), block_.size());
    bool back = false;
    uint32_t d0 = CallTrap(trap, args, &back);
    SetHostWindow(nullptr, 0);
    EXPECT_TRUE(back) << "trap " << std::hex << trap << " did not return";
    return d0;
  }
  uint32_t Find(const std::vector<uint8_t>& file) {
    return Call(TrapFind, {{2, 0}, {4, ImageAddress}}, file);
  }
  uint32_t Create(const std::vector<uint8_t>& file) {
    return Call(TrapCreate, {{4, ImageAddress}}, file) & 0xFFFF;
  }
  uint32_t Delete(uint32_t id) { return Call(TrapDelete, {{2, 0}, {4, id}}) & 0xFFFF; }

  std::vector<uint8_t> block_;
};

}  // namespace firmware_test
