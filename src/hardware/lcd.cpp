// The device side of the screen: the display switch on port F and the fixed-geometry frame
// buffer at LSSA. Called from the window thread while the emulation runs, without a lock:
// a picture may mix two successive frames, which the next repaint corrects.
#include "hardware/lcd.h"
#include "hardware/machine_state.h"

#include "hardware/hardware.h"
#include "hardware/memory.h"
#include "hardware/register_map.h"

namespace {

// True when `words` host words from `p` lie inside the block of `count` words at `block`.
bool Inside(const uint16_t* p, size_t words, const uint16_t* block, size_t count) {
  return block && p >= block && size_t(p - block) + words <= count;
}

}  // namespace

LcdPicture ReadLcdFrame(uint8_t frame[LcdFrameBytes]) {
  if (!(Chip.PFDATA.load(std::memory_order_relaxed) & LcdOn)) return LcdPicture::Off;
  uint32_t address = Chip.LSSA.load(std::memory_order_relaxed);
  const uint16_t* words = BankFor(address).translate(address);
  constexpr size_t frame_words = LcdFrameBytes / 2;
  if (!words || !(Inside(words, frame_words, RamImage, RamBytes / 2) ||
                  Inside(words, frame_words, RomImage, RomBytes / 2)))
    return LcdPicture::NoPicture;
  for (size_t i = 0; i < frame_words; ++i) {
    frame[2 * i] = uint8_t(words[i] >> 8);
    frame[2 * i + 1] = uint8_t(words[i]);
  }
  return LcdPicture::Frame;
}

namespace {

template <class Stream, class Registers>
void LcdFields(Stream& io, Registers& c) {
  io(c.LSSA), io(c.LVPW), io(c.LBLKC), io(c.LPICF), io(c.LPXCD), io(c.LCKCON), io(c.LLBAR);
  io(c.LOTCR), io(c.LFRCM), io(c.LXMAX), io(c.LYMAX), io(c.LCXP), io(c.LCYP), io(c.LCWCH);
  io(c.LGPMR);
}

}  // namespace

void SaveLcdState(StateWriter& out) { LcdFields(out, Chip); }

bool LoadLcdState(StateReader& in, bool apply) {
  return LoadChipFields(
      in, apply, [](auto& io, auto& c) { LcdFields(io, c); }, [](auto&) { return true; });
}
