// The host's tone: the device's sound calls and the diagnostic tone end up here.
#pragma once

// Plays a tone of `frequency` Hz for `milliseconds` and returns when it has finished.
using ToneFunction = void (*)(int frequency, int milliseconds);

// The window host installs a real tone; by default a tone waits for its duration.
void SetToneFunction(ToneFunction tone);
void PlayTone(int frequency, int milliseconds);
// True when a host tone has been installed (not the default wait).
bool HasToneDevice();
