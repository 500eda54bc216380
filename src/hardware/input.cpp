// Pen, hardware buttons, the HotSync button and typed keys from the window thread, and the
// device side of port D and of the SPI touch-screen digitizer.
#include "hardware/input.h"
#include "hardware/machine_state.h"

#include <atomic>

#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/interrupt_controller.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"

namespace {

// The pen as last reported; survives device resets.
std::atomic<int> pen_down{0};
std::atomic<int> pen_x{0};
std::atomic<int> pen_y{0};

constexpr uint8_t DigitizerX = 6;
constexpr uint8_t DigitizerY = 9;

}  // namespace

void PenEvent(int down, int x, int y) {
  // The position goes first, so that the interrupt never leads to a read of an old one.
  pen_x.store(x, std::memory_order_relaxed);
  pen_y.store(y, std::memory_order_relaxed);
  std::lock_guard lock(InterruptLock);
  int was_down = pen_down.load(std::memory_order_relaxed);
  if (!was_down && down) {
    Chip.IPR.fetch_or(IntPen, std::memory_order_relaxed);
    InterruptUpdate();
  } else if (was_down && !down) {
    Chip.IPR.fetch_and(~uint32_t(IntPen), std::memory_order_relaxed);
    InterruptUpdate();
  }
  pen_down.store(down ? 1 : 0, std::memory_order_relaxed);
}

void ButtonEvent(int down, int index) {
  uint8_t mask = (index >= 0 && index < 8) ? uint8_t(1u << index) : 0;
  std::lock_guard lock(InterruptLock);
  uint8_t old = Chip.PDDATA.load(std::memory_order_relaxed);
  uint8_t lines = down ? uint8_t(old | mask) : uint8_t(old & ~mask);
  Chip.pd_edge_latch |= uint8_t(lines & ~old);
  Chip.PDDATA.store(lines, std::memory_order_relaxed);
  PortDEvaluate();
  InterruptUpdate();
}

void HotSyncButton(int down) {
  if (down)
    SetPending(IntIrq1);
  else
    ClearPending(IntIrq1);
}

void InjectKey(int character) {
  // Only this thread fills the queue, so a free slot seen here stays free for the Put.
  if (KeyQueue.Free() >= 1) KeyQueue.Put(uint8_t(character));
}

void WritePdData(uint8_t value) {
  // The lines belong to the buttons; writing 1s acknowledges latched presses.
  std::lock_guard lock(InterruptLock);
  Chip.pd_edge_latch &= uint8_t(~value);
  PortDEvaluate();
  InterruptUpdate();
}

void WritePdIrqEnable(uint8_t value) {
  std::lock_guard lock(InterruptLock);
  Chip.PDIRQEN = value;
  PortDEvaluate();
  InterruptUpdate();
}

void WritePdEdgeSelect(uint8_t value) {
  // Stored only; it takes effect at the next re-evaluation.
  std::lock_guard lock(InterruptLock);
  Chip.PDIQEG = value;
}

void WriteSpiControl(uint16_t value) {
  Chip.SPIMCONT = value;
  if ((value & SpiExchange) && (value & SpiEnable)) {
    Chip.SPIMCONT = uint16_t((value | SpiDone) & ~SpiExchange);
    uint8_t channel = Chip.PFDATA.load(std::memory_order_relaxed) & 0x0F;
    if (channel == DigitizerX)
      Chip.SPIMDATA = uint16_t(510 - 2 * pen_x.load(std::memory_order_relaxed));
    else if (channel == DigitizerY)
      Chip.SPIMDATA = uint16_t(510 - 2 * pen_y.load(std::memory_order_relaxed));
  }
}

namespace {

struct InputState {
  int32_t pen_down, pen_x, pen_y;
  uint8_t lines, edge_latch, direction, pull_up, polarity, irq_enable, edge_select;
  uint8_t keys[ByteQueue::Capacity];
  int key_count;
};

template <class Stream>
void InputFields(Stream& io, InputState& st) {
  io(st.pen_down), io(st.pen_x), io(st.pen_y);
  io(st.lines), io(st.edge_latch), io(st.direction), io(st.pull_up), io(st.polarity);
  io(st.irq_enable), io(st.edge_select);
}

}  // namespace

void SaveInputState(StateWriter& out) {
  InputState st{pen_down.load(), pen_x.load(), pen_y.load(), Chip.PDDATA.load(),
                Chip.pd_edge_latch, Chip.PDDIR, Chip.PDPUEN, Chip.PDPOL, Chip.PDIRQEN,
                Chip.PDIQEG, {}, 0};
  InputFields(out, st);
  SaveQueueContents(out, KeyQueue);
}

bool LoadInputState(StateReader& in, bool apply) {
  InputState st{};
  InputFields(in, st);
  LoadQueueContents(in, st.keys, &st.key_count);
  if (!in.Finished() || st.pen_down > 1 || st.pen_down < 0) return false;
  if (!apply) return true;
  pen_x.store(st.pen_x);
  pen_y.store(st.pen_y);
  pen_down.store(st.pen_down);
  {
    std::lock_guard lock(InterruptLock);
    Chip.PDDATA.store(st.lines, std::memory_order_relaxed);
    Chip.pd_edge_latch = st.edge_latch;
    Chip.PDDIR = st.direction;
    Chip.PDPUEN = st.pull_up;
    Chip.PDPOL = st.polarity;
    Chip.PDIRQEN = st.irq_enable;
    Chip.PDIQEG = st.edge_select;
  }
  KeyQueue.Replace(st.keys, st.key_count);
  return true;
}
