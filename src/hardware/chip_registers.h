// The storage of the MC68328 system registers, one field per register, plus the internal
// values the device cannot address. The emulation thread owns it; the fields the window
// thread also touches (pending, status and button lines, the display switch and frame
// address) are atomics, and their changes are made under the interrupt lock.
#pragma once
#include <atomic>
#include <cstdint>

struct ChipRegisters {
  // Read by HardwareTick after every instruction: the instructions left, minus one, before
  // the tick needs its slow path (timer 2's next possible compare, every instruction while
  // the UART receiver is on, the next instruction while a SpecialFlags bit is up, and at
  // least every so many instructions: the run loop looks at SpecialFlags there).
  int32_t tick_countdown;
  uint16_t USTCNT;

  // Timer 2. TCN2 is the count when the countdown was last set (timer2_scheduled); while
  // the timer runs, the live count is TCN2 + timer2_scheduled - tick_countdown.
  uint16_t TCTL2, TCN2, TCMP2;
  int32_t timer2_scheduled;
  // Ticks counted up to the last time the countdown was set, and the idle ones among them.
  uint64_t ticks_counted, idle_ticks;

  uint8_t SCR, PCTLR, IVR;
  uint16_t GRPBASEA, GRPBASEC, GRPMASKA, GRPMASKC;
  uint32_t CSA[4], CSC[4];
  uint16_t PLLCR, PLLFSR;

  // Interrupt controller. IPR and ISR change only under the interrupt lock.
  uint16_t ICR;
  uint32_t IMR, IWR;
  std::atomic<uint32_t> IPR, ISR;

  uint8_t PCDIR, PCDATA, PCSEL;
  uint8_t PDDIR, PDPUEN, PDPOL, PDIRQEN, PDIQEG;
  std::atomic<uint8_t> PDDATA;  // the button lines, 1 = pressed
  uint8_t pd_edge_latch;        // lines pressed since software last cleared them
  uint8_t PFDIR, PFPUEN, PFSEL;
  std::atomic<uint8_t> PFDATA;
  uint8_t PG[4], PK[4], PM[4];  // DIR, DATA, PUEN, SEL of ports G, K and M

  uint16_t PWMC, PWMP, PWMW;

  uint16_t TCTL1, TPRER1, TCMP1, TSTAT1, TCN1, seen1;
  uint16_t TPRER2, TSTAT2, seen2;
  uint16_t WCSR, WCN;

  uint16_t SPIMDATA, SPIMCONT;
  uint16_t UBAUD, URX, UTX, UMISC;

  std::atomic<uint32_t> LSSA;
  uint8_t LVPW, LBLKC, LPICF, LPXCD, LCKCON, LLBAR, LOTCR, LFRCM;
  uint16_t LXMAX, LYMAX, LCXP, LCYP, LCWCH, LGPMR;

  uint32_t RTCTIME, RTCALRM;
  uint8_t RTCCTL, RTCISR, RTCIENR;
};

extern ChipRegisters Chip;
