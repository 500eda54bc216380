/*
 * Plays a tone as a square wave on the default ALSA device, or sleeps for its length when that
 * fails. InstallHostTone tries the device first and registers HostTone only if it opens; HostTone
 * then goes through PlaySquareWave, which reuses the one open handle. sound_lock guards that
 * handle and the failure flag, so tones from different threads play one after another. Built
 * without ALSA, HostTone only waits and nothing is registered.
 */
#include "host/host_tone.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "hardware/tone.h"

#ifdef TANDEMO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

void Wait(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#ifdef TANDEMO_HAVE_ALSA
constexpr unsigned SampleRate = 22050;
std::mutex sound_lock;
snd_pcm_t* pcm = nullptr;
bool open_failed = false;

// ALSA prints its own complaints (no card, no server) on standard error; the program only
// needs to know that there is no sound.
void Silent(const char*, int, const char*, int, const char*, ...) {}

// Takes no lock itself: callers hold sound_lock. A failure is remembered, so later tones go
// straight to the silent wait.
bool OpenSound() {
  if (pcm) return true;
  if (open_failed) return false;
  snd_lib_error_set_handler(Silent);
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate,
                         1, 60000) < 0) {
    if (pcm) snd_pcm_close(pcm);
    pcm = nullptr;
    open_failed = true;
    return false;
  }
  return true;
}

bool PlaySquareWave(int frequency, int milliseconds) {
  std::lock_guard<std::mutex> hold(sound_lock);
  if (!OpenSound()) return false;
  // 100 ms gives 22050 * 100 / 1000 = 2205 samples; at 441 Hz half_period is 25, so samples 0 to
  // 24 are high and 25 to 49 low.
  const size_t total = size_t(SampleRate) * size_t(milliseconds) / 1000;
  const double half_period = double(SampleRate) / (2.0 * frequency);
  std::vector<int16_t> chunk(2048);
  // The drain that ended the previous tone leaves the handle stopped, and it takes no samples
  // until prepared again.
  snd_pcm_prepare(pcm);
  for (size_t done = 0; done < total;) {
    const size_t n = std::min(chunk.size(), total - done);
    for (size_t i = 0; i < n; ++i)
      chunk[i] = (size_t(double(done + i) / half_period) & 1) ? -6000 : 6000;
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, chunk.data(), n);
    // A recovered underrun counts as nothing written, so the same stretch is computed again. The
    // phase comes from done + i, which keeps the wave unbroken across chunks and short writes.
    if (written < 0) written = snd_pcm_recover(pcm, int(written), 1) < 0 ? -1 : 0;
    if (written < 0) return false;
    done += size_t(written);
  }
  snd_pcm_drain(pcm);
  return true;
}
#endif

}  // namespace

void HostTone(int frequency, int milliseconds) {
  if (milliseconds <= 0) return;
#ifdef TANDEMO_HAVE_ALSA
  // Frequencies nobody can hear are played as silence of the same length.
  if (frequency >= 20 && frequency <= 20000 && PlaySquareWave(frequency, milliseconds)) return;
#else
  (void)frequency;
#endif
  Wait(milliseconds);
}

void InstallHostTone() {
#ifdef TANDEMO_HAVE_ALSA
  bool available;
  {
    std::lock_guard<std::mutex> hold(sound_lock);
    available = OpenSound();
  }
  if (available) SetToneFunction(HostTone);
#endif
}
