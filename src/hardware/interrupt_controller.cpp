// Pending, mask and status registers, the priority of the sources and the interrupt lock.
#include "hardware/interrupt_controller.h"

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/register_map.h"

std::mutex InterruptLock;

// Call with InterruptLock held, after any change to IPR or IMR, or ISR goes stale. When nothing is
// left pending it clears ISR but does not lower a flag raised earlier.
void InterruptUpdate() {
  uint32_t status = Chip.IPR.load(std::memory_order_relaxed) & ~Chip.IMR;
  Chip.ISR.store(status, std::memory_order_relaxed);
  if (status) RaiseSpecialFlags(FlagIntRequest);
}

void SetPending(uint32_t bits) {
  std::lock_guard lock(InterruptLock);
  Chip.IPR.fetch_or(bits, std::memory_order_relaxed);
  InterruptUpdate();
}

void ClearPending(uint32_t bits) {
  std::lock_guard lock(InterruptLock);
  Chip.IPR.fetch_and(~bits, std::memory_order_relaxed);
  InterruptUpdate();
}

// Only bits set in mask change, so one half can be written alone: with mask 0xFFFF0000 the low 16
// bits keep their value.
void WriteImr(uint32_t value, uint32_t mask) {
  std::lock_guard lock(InterruptLock);
  Chip.IMR = (Chip.IMR & ~mask) | (value & mask);
  InterruptUpdate();
}

void WriteIsr(uint32_t sources) {
  struct Gate {
    uint32_t source;
    uint16_t icr_bit;
  };
  static constexpr Gate gated[] = {
      {IntIrq1, 0x8000}, {IntIrq2, 0x4000}, {IntIrq3, 0x2000}, {IntIrq6, 0x1000}};
  std::lock_guard lock(InterruptLock);
  for (const Gate& g : gated) {
    // A source whose ICR bit is clear stays pending despite the write; IntIrq7 below has no such
    // condition.
    if ((Chip.ICR & g.icr_bit) && (sources & g.source)) {
      Chip.IPR.fetch_and(~g.source, std::memory_order_relaxed);
      InterruptUpdate();
    }
  }
  if (sources & IntIrq7) {
    Chip.IPR.fetch_and(~uint32_t(IntIrq7), std::memory_order_relaxed);
    InterruptUpdate();
  }
}

void PortDEvaluate() {
  uint8_t lines = Chip.PDDATA.load(std::memory_order_relaxed);
  uint8_t pending = Chip.PDIRQEN & ((Chip.PDIQEG & Chip.pd_edge_latch) | (lines & ~Chip.PDIQEG));
  uint32_t ipr = Chip.IPR.load(std::memory_order_relaxed);
  Chip.IPR.store((ipr & ~uint32_t(IntPortD)) | (uint32_t(pending) << 8),
                 std::memory_order_relaxed);
}

// Tests run from the highest level down, so bits 16 and 20 together give 5.
int InterruptLevel() {
  uint32_t status = Chip.ISR.load(std::memory_order_relaxed);
  if (status & (1u << 23)) return 7;
  if (status & ((1u << 21) | (1u << 22) | (1u << 19))) return 6;
  if (status & (1u << 20)) return 5;
  if (status & 0xFFDFu) return 4;  // bits 0..4, 6, 7 and the port D lines 8..15; not bit 5
  if (status & (1u << 18)) return 3;
  if (status & (1u << 17)) return 2;
  if (status & (1u << 16)) return 1;
  return -1;
}

int InterruptVectorBase() { return Chip.IVR & 0xF8; }
