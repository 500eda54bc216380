// The interrupt controller's operations for the peripherals of the register block. Each
// takes the one interrupt lock that the emulation thread shares with the window thread's
// input operations, changes what it must and runs InterruptUpdate before releasing it.
#pragma once
#include <cstdint>
#include <mutex>

// Guards every change of IPR, IMR, ISR and the port D lines and edge latch.
extern std::mutex InterruptLock;

// ISR = IPR AND NOT IMR; a non-zero result requests an interrupt check from the CPU.
// The caller holds InterruptLock.
void InterruptUpdate();

void SetPending(uint32_t bits);
void ClearPending(uint32_t bits);
// IMR = (IMR AND NOT mask) OR (value AND mask).
void WriteImr(uint32_t value, uint32_t mask);
// `sources` holds the ISR bits 16..23 that software writes as 1: IRQ1, IRQ2, IRQ3 and IRQ6
// clear only where ICR allows it, IRQ7 always.
void WriteIsr(uint32_t sources);
// Port D lines: PDIRQEN AND ((PDIQEG AND edge latch) OR (PDDATA AND NOT PDIQEG)) into IPR
// bits 8..15. The caller holds InterruptLock and runs InterruptUpdate afterwards.
void PortDEvaluate();
