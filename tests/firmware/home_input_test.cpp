// What the home screen does with the device's inputs: the stylus in the scribble area,
// typed keys, the seven buttons, the HotSync button and the application buttons' tones.
#include <atomic>
#include <mutex>

#include "firmware_device.h"
#include "control/text_typing.h"
#include "hardware/input.h"
#include "hardware/tone.h"

namespace firmware_test {
namespace {

constexpr int TypedRow = 5, ButtonsRow = 4, HotSyncRow = 6, TicksRow = 3;
constexpr int ScribbleTop = 81;

class HomeInput : public FirmwareTest {
 protected:
  void SetUp() override {
    StartFirmware();
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
  }
  bool PixelOn(int x, int y) {
    uint8_t frame[LcdFrameBytes] = {};
    return ReadScreenBetweenInstructions(frame) == LcdPicture::Frame && Pixel(frame, x, y);
  }
  // Moves the pen and gives the firmware time to poll it (it follows a stroke on its tick).
  // A point of a stroke inside the scribble area is waited for until it is drawn, so that a
  // slow run (a sanitizer's) does not lift the pen before the firmware has followed it.
  void PenTo(int down, int x, int y) {
    const bool drawn_here = down && y >= ScribbleTop && y < 160 && x >= 0 && x < 160 && !PixelOn(x, y);
    PenEvent(down, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    if (drawn_here) Eventually([&] { return PixelOn(x, y); }, 10);
  }
};

TEST_F(HomeInput, TickCountRuns) {
  // The row is drawn a little after the title: on a slow run it may not be there yet.
  ASSERT_TRUE(Eventually([&] { return Row(TicksRow).size() > 8; }, 30)) << Dump();
  auto ticks = [&] {
    const std::string row = Row(TicksRow);
    return row.size() > 8 ? std::atol(row.substr(8).c_str()) : 0L;
  };
  long first = ticks();
  EXPECT_TRUE(Eventually([&] { return ticks() >= first + 20; }, 10)) << Dump();
}

TEST_F(HomeInput, PenStrokeDrawsConnectedLinesInsideTheScribbleArea) {
  PenTo(1, 20, 100);
  PenTo(1, 60, 100);
  PenTo(1, 60, 140);
  PenTo(0, 60, 140);
  ASSERT_TRUE(Eventually([&] { return PixelOn(60, 140); }, 10)) << Dump();
  for (int x = 20; x <= 60; x += 5) EXPECT_TRUE(PixelOn(x, 100)) << x;
  for (int y = 100; y <= 140; y += 5) EXPECT_TRUE(PixelOn(60, y)) << y;
  EXPECT_FALSE(PixelOn(40, 120));

  // A new stroke does not join the previous one.
  PenTo(1, 100, 120);
  PenTo(1, 110, 120);
  PenTo(0, 110, 120);
  ASSERT_TRUE(Eventually([&] { return PixelOn(110, 120); }, 10));
  EXPECT_FALSE(PixelOn(80, 130));
}

TEST_F(HomeInput, PenOutsideTheScribbleAreaDrawsNothingThere) {
  ASSERT_TRUE(WaitForRow(TypedRow, "Typed"));  // the home screen is drawn whole
  std::string typed = Row(TypedRow), title = Row(0);
  // From the text area down into the scribble area: only the part below its top is drawn.
  PenTo(1, 30, 40);
  PenTo(1, 30, 120);
  PenTo(0, 30, 120);
  ASSERT_TRUE(Eventually([&] { return PixelOn(30, 120); }, 10)) << Dump();
  EXPECT_TRUE(PixelOn(30, ScribbleTop));
  EXPECT_EQ(Row(TypedRow), typed);
  EXPECT_EQ(Row(0), title);
  // Below the LCD (the writing area under it) nothing is drawn and nothing breaks.
  PenTo(1, 80, 200);
  PenTo(0, 80, 210);
  EXPECT_TRUE(WaitForRow(0, "Tandemo demo"));
}

TEST_F(HomeInput, TypedKeysAppearAndBackspaceRemovesOne) {
  for (char c : std::string("Hi!")) InjectKey(c);
  ASSERT_TRUE(WaitForRow(TypedRow, "Typed   Hi!"));
  InjectKey(8);
  ASSERT_TRUE(Eventually([&] { return Row(TypedRow) == "Typed   Hi"; }, 10)) << Dump();
  // Characters without a glyph are ignored rather than shown as garbage.
  InjectKey(0x01);
  InjectKey('x');
  ASSERT_TRUE(Eventually([&] { return Row(TypedRow) == "Typed   Hix"; }, 10)) << Dump();
}

TEST_F(HomeInput, PastedTextArrivesAsLatin1AtTheDevicesPace) {
  // More characters than the key queue holds, accents, a line break and a snowman, which
  // the device's character set lacks.
  const DeviceText text = ToDeviceText("Caf\xC3\xA9 \xC3\x9C" "ber \xC3\xB1o\r\n\xE2\x98\x83!");
  EXPECT_EQ(text.replaced, 1);
  ASSERT_TRUE(StartTyping(text));
  EXPECT_FALSE(StartTyping(ToDeviceText("second"))) << "a second text while one is under way";
  ASSERT_TRUE(Eventually([] { return !ContinueTyping(); }, 30));
  // The line feed reaches the device but the home screen shows only printable characters.
  EXPECT_TRUE(WaitForRow(TypedRow, "Typed   Caf\xE9 \xDC" "ber \xF1o?!")) << Dump();
  EXPECT_FALSE(TypingUnderway());
}

TEST_F(HomeInput, LongTypingKeepsTheLastCharacters) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  for (char c : text) {
    // The key queue holds eight: give the firmware time to take them, even in a slow
    // (sanitizer) build.
    InjectKey(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Eventually([&] { return Row(TypedRow) == "Typed   " + text.substr(8); }, 10))
      << Dump();
}

TEST_F(HomeInput, ButtonStatesFollowPressAndRelease) {
  struct Case {
    int index;
    const char* shown;
  } cases[] = {{1, "-U-----"}, {2, "--D----"}, {6, "------4"}};
  for (const auto& c : cases) {
    ButtonEvent(1, c.index);
    EXPECT_TRUE(WaitForRow(ButtonsRow, std::string("Buttons ") + c.shown)) << c.index;
    ButtonEvent(0, c.index);
    EXPECT_TRUE(WaitForRow(ButtonsRow, "Buttons -------")) << c.index;
  }
  ButtonEvent(1, 1);
  ButtonEvent(1, 2);
  EXPECT_TRUE(WaitForRow(ButtonsRow, "Buttons -UD----"));
  ButtonEvent(0, 1);
  ButtonEvent(0, 2);
  EXPECT_TRUE(WaitForRow(ButtonsRow, "Buttons -------"));
}

TEST_F(HomeInput, ThePowerButtonTurnsTheDisplayOffAndOn) {
  auto picture = [] {
    uint8_t frame[LcdFrameBytes] = {};
    return ReadScreenBetweenInstructions(frame);
  };
  ASSERT_EQ(picture(), LcdPicture::Frame);
  for (LcdPicture expected : {LcdPicture::Off, LcdPicture::Frame}) {
    ButtonEvent(1, 0);
    ButtonEvent(0, 0);
    EXPECT_TRUE(Eventually([&] { return picture() == expected; }, 10)) << int(expected);
  }
  // Back on, the screen shows what the device drew meanwhile: the power press among it.
  EXPECT_TRUE(WaitForRow(ButtonsRow, "Buttons -------")) << Dump();
  EXPECT_TRUE(WaitForRow(0, "Tandemo demo")) << Dump();
}

TEST_F(HomeInput, HotSyncPressesAreCountedOncePerPress) {
  EXPECT_EQ(Row(HotSyncRow), "");
  HotSyncButton(1);
  ASSERT_TRUE(WaitForRow(HotSyncRow, "HotSync pressed 1"));
  // Held down it is not counted again: the firmware clears the request itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Row(HotSyncRow), "HotSync pressed 1");
  HotSyncButton(0);
  HotSyncButton(1);
  EXPECT_TRUE(WaitForRow(HotSyncRow, "HotSync pressed 2"));
  HotSyncButton(0);
  // The device keeps running normally afterwards.
  std::string ticks = Row(TicksRow);
  EXPECT_TRUE(Eventually([&] { return Row(TicksRow) != ticks; }, 10));
}

std::mutex tones_lock;
std::vector<std::pair<int, int>> tones;
void RecordTone(int frequency, int ms) {
  std::lock_guard<std::mutex> hold(tones_lock);
  tones.emplace_back(frequency, ms);
}

TEST_F(HomeInput, ApplicationButtonsPlayATone) {
  {
    std::lock_guard<std::mutex> hold(tones_lock);
    tones.clear();
  }
  SetToneFunction(RecordTone);
  ButtonEvent(1, 4);
  ButtonEvent(0, 4);
  bool heard = Eventually([] {
    std::lock_guard<std::mutex> hold(tones_lock);
    return !tones.empty();
  }, 10);
  SetToneFunction(nullptr);
  ASSERT_TRUE(heard);
  std::lock_guard<std::mutex> hold(tones_lock);
  EXPECT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0], std::make_pair(659, 50));
}

TEST_F(HomeInput, FirstApplicationButtonWithoutApplicationSaysSo) {
  SetToneFunction(RecordTone);
  ButtonEvent(1, 3);
  ButtonEvent(0, 3);
  EXPECT_TRUE(WaitForText("No application installed"));
  SetToneFunction(nullptr);
}

}  // namespace
}  // namespace firmware_test
