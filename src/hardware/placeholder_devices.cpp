// Placeholder until the peripherals arrive.
#include <chrono>
#include <thread>

#include "hardware/input.h"
#include "hardware/lcd.h"
#include "hardware/tone.h"

// Ignores pen, button and key input and reports the screen as off, while tones go to a replaceable
// function.
void PenEvent(int, int, int) {}
void ButtonEvent(int, int) {}
void HotSyncButton(int) {}
void InjectKey(int) {}
LcdPicture ReadLcdFrame(uint8_t*) { return LcdPicture::Off; }

namespace {
// Silent, but the calling thread still waits for the tone's length.
void WaitTone(int, int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
ToneFunction tone_function = WaitTone;
}  // namespace
void SetToneFunction(ToneFunction tone) { tone_function = tone ? tone : WaitTone; }
void PlayTone(int frequency, int milliseconds) { tone_function(frequency, milliseconds); }
