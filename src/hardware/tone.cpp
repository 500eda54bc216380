// The host's tone. The default, for a host without a sound device, only waits for the
// tone's duration, so that device code that plays a tone takes its time as on the device.
#include "hardware/tone.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "hardware/peripherals.h"

namespace {

void WaitForDuration(int, int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::atomic<ToneFunction> tone_function{WaitForDuration};

}  // namespace

void SetToneFunction(ToneFunction tone) { tone_function.store(tone ? tone : WaitForDuration); }

void PlayTone(int frequency, int milliseconds) { tone_function.load()(frequency, milliseconds); }

bool HasToneDevice() { return tone_function.load() != WaitForDuration; }

void DiagnosticTone() {
  // Without a sound device the beep tells no one anything; waiting for it would only hold
  // the device up for 100 ms on every such write.
  if (HasToneDevice()) PlayTone(1000, 100);
}
