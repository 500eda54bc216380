// The device's tones through the computer's sound output.
#pragma once

// Installs the host tone (SetToneFunction) when the computer has a sound output; otherwise
// tones keep waiting for their duration in silence.
void InstallHostTone();
// Plays one tone now: a square wave of `frequency` Hz for `milliseconds`. Returns when it
// has finished; waits in silence when there is no sound output.
void HostTone(int frequency, int milliseconds);
