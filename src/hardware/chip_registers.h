// The storage of the MC68328 system registers, one field per register, plus the internal
// values the device cannot address. The emulation thread owns it; the fields the window
// thread also touches (pending, status and button lines, the display switch and frame
// address) are atomics, and their changes are made under the interrupt lock.
#pragma once
#include <atomic>
#include <cstdint>

struct ChipRegisters {
  // The hardware tick's countdown, changed by every instruction (NextInstruction): bits 16
  // and up (signed) hold the cycles left before the tick's slow path, minus one; bits 0..15
  // count the instructions since the countdown was set, down from 0xFFFF. One subtraction of
  // CycleStep(cycles) counts both, and its sign ends the countdown. It ends at the next
  // event that can change anything (a timer compare, the UART, an alarm or limit, pacing),
  // at the next instruction while a SpecialFlags bit is up, and at least every
  // MaxCyclesBetweenFlagChecks cycles: the run loop looks at SpecialFlags there.
  int64_t tick_countdown = 0xFFFF;  // no instruction counted yet
  int64_t tick_scheduled;  // the cycles (bits 16 and up) the countdown was last set to
  // The cycle clock and the instruction count when the countdown was last set, and the idle
  // steps of the STOP wait among them (the classic timing only).
  uint64_t cycles_counted, instructions_counted, idle_ticks;
  uint16_t USTCNT;

  // Timer 2. In the classic timing TCN2 counts instructions; in the chip timing TCN2 and
  // TCN1 are the counts at the cycle timerN_base, and the live count follows from the clock
  // source, the prescaler (prescaleN: its count at the base) and the clock.
  uint16_t TCTL2, TCN2, TCMP2;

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
  uint64_t timer1_base, timer2_base;
  uint16_t prescale1, prescale2;
  uint16_t WCSR, WRR, WCN;
  uint64_t watchdog_base;  // the cycle at which WCN had its stored value (chip timing)

  uint16_t SPIMDATA, SPIMCONT;
  uint16_t UBAUD, URX, UTX, UMISC;
  // The transmitter's FIFO in the chip timing: the bytes in it (the one being sent among
  // them) and the cycle at which the one being sent has gone.
  uint8_t tx_count;
  uint64_t tx_done;

  std::atomic<uint32_t> LSSA;
  uint8_t LVPW, LBLKC, LPICF, LPXCD, LCKCON, LLBAR, LOTCR, LFRCM;
  uint16_t LXMAX, LYMAX, LCXP, LCYP, LCWCH, LGPMR;

  uint32_t RTCTIME, RTCALRM;
  uint8_t RTCCTL, RTCISR, RTCIENR;
};

extern ChipRegisters Chip;
