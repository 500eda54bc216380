// Device addresses of the MC68328 system registers that the register block serves, by
// their chip names. Only the low 16 bits are decoded: the whole bank 0xFFFF0000-0xFFFFFFFF
// reaches the same registers.
#pragma once
#include <cstdint>

namespace reg {
constexpr uint32_t SCR = 0xFFFFF000;
constexpr uint32_t GRPBASEA = 0xFFFFF100;
constexpr uint32_t GRPBASEC = 0xFFFFF104;
constexpr uint32_t GRPMASKA = 0xFFFFF108;
constexpr uint32_t GRPMASKC = 0xFFFFF10C;
constexpr uint32_t CSA0 = 0xFFFFF110;  // CSA0..CSA3 at +0, +4, +8, +12
constexpr uint32_t CSC0 = 0xFFFFF130;  // CSC0..CSC3 at +0, +4, +8, +12
constexpr uint32_t PLLCR = 0xFFFFF200;
constexpr uint32_t PLLFSR = 0xFFFFF202;
constexpr uint32_t PCTLR = 0xFFFFF207;
constexpr uint32_t IVR = 0xFFFFF300;
constexpr uint32_t ICR = 0xFFFFF302;
constexpr uint32_t IMR = 0xFFFFF304;
constexpr uint32_t IWR = 0xFFFFF308;
constexpr uint32_t ISR = 0xFFFFF30C;
constexpr uint32_t IPR = 0xFFFFF310;
constexpr uint32_t PCDIR = 0xFFFFF410;
constexpr uint32_t PCDATA = 0xFFFFF411;
constexpr uint32_t PCSEL = 0xFFFFF413;
constexpr uint32_t PDDIR = 0xFFFFF418;
constexpr uint32_t PDDATA = 0xFFFFF419;
constexpr uint32_t PDPUEN = 0xFFFFF41A;
constexpr uint32_t PDPOL = 0xFFFFF41C;
constexpr uint32_t PDIRQEN = 0xFFFFF41D;
constexpr uint32_t PDIQEG = 0xFFFFF41F;
constexpr uint32_t PFDIR = 0xFFFFF428;
constexpr uint32_t PFDATA = 0xFFFFF429;
constexpr uint32_t PFPUEN = 0xFFFFF42A;
constexpr uint32_t PFSEL = 0xFFFFF42B;
constexpr uint32_t PGDIR = 0xFFFFF430;  // PGDIR, PGDATA, PGPUEN, PGSEL
constexpr uint32_t PKDIR = 0xFFFFF440;  // PKDIR, PKDATA, PKPUEN, PKSEL
constexpr uint32_t PMDIR = 0xFFFFF448;  // PMDIR, PMDATA, PMPUEN, PMSEL
constexpr uint32_t PWMC = 0xFFFFF500;
constexpr uint32_t PWMP = 0xFFFFF502;
constexpr uint32_t PWMW = 0xFFFFF504;
constexpr uint32_t TCTL1 = 0xFFFFF600;
constexpr uint32_t TPRER1 = 0xFFFFF602;
constexpr uint32_t TCMP1 = 0xFFFFF604;
constexpr uint32_t TCN1 = 0xFFFFF608;  // 0xFFFF in the classic timing
constexpr uint32_t TSTAT1 = 0xFFFFF60A;
constexpr uint32_t TCTL2 = 0xFFFFF60C;
constexpr uint32_t TPRER2 = 0xFFFFF60E;
constexpr uint32_t TCMP2 = 0xFFFFF610;
constexpr uint32_t TCN2 = 0xFFFFF614;  // 0xFFFF in the classic timing
constexpr uint32_t TSTAT2 = 0xFFFFF616;
constexpr uint32_t WCSR = 0xFFFFF618;
constexpr uint32_t WRR = 0xFFFFF61A;
constexpr uint32_t WCN = 0xFFFFF61C;
constexpr uint32_t SPIMDATA = 0xFFFFF800;
constexpr uint32_t SPIMCONT = 0xFFFFF802;
constexpr uint32_t USTCNT = 0xFFFFF900;
constexpr uint32_t UBAUD = 0xFFFFF902;
constexpr uint32_t URX = 0xFFFFF904;
constexpr uint32_t UTX = 0xFFFFF906;
constexpr uint32_t UMISC = 0xFFFFF908;
constexpr uint32_t LSSA = 0xFFFFFA00;
constexpr uint32_t LVPW = 0xFFFFFA05;
constexpr uint32_t LXMAX = 0xFFFFFA08;
constexpr uint32_t LYMAX = 0xFFFFFA0A;
constexpr uint32_t LCXP = 0xFFFFFA18;
constexpr uint32_t LCYP = 0xFFFFFA1A;
constexpr uint32_t LCWCH = 0xFFFFFA1C;
constexpr uint32_t LBLKC = 0xFFFFFA1F;
constexpr uint32_t LPICF = 0xFFFFFA20;
constexpr uint32_t LPXCD = 0xFFFFFA25;
constexpr uint32_t LCKCON = 0xFFFFFA27;
constexpr uint32_t LLBAR = 0xFFFFFA29;
constexpr uint32_t LOTCR = 0xFFFFFA2B;
constexpr uint32_t LFRCM = 0xFFFFFA31;
constexpr uint32_t LGPMR = 0xFFFFFA32;
constexpr uint32_t RTCTIME = 0xFFFFFB00;
constexpr uint32_t RTCALRM = 0xFFFFFB04;
constexpr uint32_t RTCCTL = 0xFFFFFB0C;
constexpr uint32_t RTCISR = 0xFFFFFB0E;
constexpr uint32_t RTCIENR = 0xFFFFFB10;
}  // namespace reg

// Interrupt pending bits (IPR, IMR, ISR) of the sources the device raises.
enum : uint32_t {
  IntTimer2 = 1u << 1,
  IntUart = 1u << 2,
  IntWatchdog = 1u << 3,
  IntPortD = 0xFFu << 8,  // port D lines 0..7
  IntIrq1 = 1u << 16,
  IntIrq2 = 1u << 17,
  IntIrq3 = 1u << 18,
  IntIrq6 = 1u << 19,
  IntPen = 1u << 20,
  IntTimer1 = 1u << 22,
  IntIrq7 = 1u << 23,
};

// Control and status bits with behaviour.
enum : uint32_t {
  TimerEnable = 0x0001,     // TCTL bit 0 (TEN)
  TimerClockSource = 0x000E,  // TCTL bits 1..3 (CLKSOURCE):
  TimerClockSystem = 0x0002,    //   the system clock
  TimerClockSystem16 = 0x0004,  //   the system clock / 16
  TimerClock32k = 0x0008,       //   the 32 kHz clock (0x0006 is TIN, 0 stops the count)
  TimerIrqEnable = 0x0010,  // TCTL bit 4 (IRQEN)
  TimerFreeRun = 0x0100,    // TCTL bit 8
  TimerCompare = 0x0001,    // TSTAT bit 0 (COMP)
  WatchdogEnable = 0x0001,     // WCSR bit 0 (WDEN)
  WatchdogInterrupt = 0x0002,  // WCSR bit 1 (FI): an interrupt instead of a reset
  WatchdogReset = 0x0004,      // WCSR bit 2 (WRST): the last reset was the watchdog's
  UartRxEnable = 0x8000,    // USTCNT bit 15
  UartTxAvailIrqEnable = 0x0001,  // USTCNT bit 0 (TXAE)
  UartTxHalfIrqEnable = 0x0002,   // USTCNT bit 1 (TXHE)
  UartTxEmptyIrqEnable = 0x0004,  // USTCNT bit 2 (TXEE)
  UartRxIrqEnable = 0x0008, // USTCNT bit 3
  UartRxHalfIrqEnable = 0x0010,   // USTCNT bit 4 (RXHE)
  UartRxFullIrqEnable = 0x0020,   // USTCNT bit 5 (RXFE)
  UartEightBits = 0x0100,         // USTCNT bit 8 (8_7): 8 data bits, else 7
  UartTwoStopBits = 0x0200,       // USTCNT bit 9 (STOP)
  UartParity = 0x0800,            // USTCNT bit 11 (PEN)
  UartTxEnable = 0x2000,          // USTCNT bit 13 (TXEN)
  UartDataReady = 0x2000,   // URX bit 13
  UartTxReady = 0xE200,     // UTX bits 15, 14, 13, 9
  UartTxEmpty = 0x8000,     // UTX bit 15 (FIFO_EMPTY)
  UartTxHalf = 0x4000,      // UTX bit 14 (FIFO_HALF)
  UartTxAvail = 0x2000,     // UTX bit 13 (TX_AVAIL)
  UartLoopback = 0x1000,    // UMISC bit 12
  LcdOn = 0x10,             // PFDATA bit 4
  SpiExchange = 0x0100,     // SPIMCONT bit 8
  SpiEnable = 0x0040,       // SPIMCONT bit 6
  SpiDone = 0x0080,         // SPIMCONT bit 7
};
