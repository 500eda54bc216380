// The system register block: power-on values and the six dispatchers of RegisterBank.
// Each dispatcher serves the accesses the chip's registers answer at their address and
// width; every other access takes the fallback at the end of its switch.
#include <mutex>

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/machine_state.h"
#include "hardware/interrupt_controller.h"
#include "hardware/memory.h"
#include "hardware/peripherals.h"
#include "hardware/register_map.h"

// The one set of register values that the dispatchers, the reset and the state functions below all
// work on. Fields reached with load() and store() are atomic and use relaxed order: each access is
// whole, but it says nothing about when other fields changed.
ChipRegisters Chip;

namespace {

// Keeps the low 16 bits, so 0xFFFFF304 becomes 0xF304 and one case label answers throughout the
// bank. It has to be constexpr because the case labels use it.
constexpr uint16_t A(uint32_t address) { return uint16_t(address); }

uint32_t GetWord(uint32_t address);

// ---- Reads

uint32_t GetLong(uint32_t address) {
  // Registers of 32 bits are returned here in one read; a long read at any other address is put
  // together from words.
  uint16_t a = A(address);
  switch (a) {
    case A(reg::CSA0): case A(reg::CSA0 + 4): case A(reg::CSA0 + 8): case A(reg::CSA0 + 12):
      // The byte offset divided by 4 is the index: CSA0 + 8 gives CSA[2]. Only these exact
      // addresses match. A long read at CSA0 + 2 takes the fallback, where neither word is served,
      // and gives 0xFFFFFFFF.
      return Chip.CSA[(a - A(reg::CSA0)) / 4];
    case A(reg::CSC0): case A(reg::CSC0 + 4): case A(reg::CSC0 + 8): case A(reg::CSC0 + 12):
      return Chip.CSC[(a - A(reg::CSC0)) / 4];
    case A(reg::IMR): return Chip.IMR;
    case A(reg::IWR): return Chip.IWR;
    case A(reg::ISR): return Chip.ISR.load(std::memory_order_relaxed);
    case A(reg::IPR): return Chip.IPR.load(std::memory_order_relaxed);
    case A(reg::LSSA): return Chip.LSSA.load(std::memory_order_relaxed);
    case A(reg::RTCTIME): return ReadRtcTime();
    case A(reg::RTCALRM): return Chip.RTCALRM;
    default: {
      // Two word reads, each through the word rules and with their side effects.
      uint32_t high = GetWord(0xFFFF0000u | (a & 0xFFFEu));
      // The high word is read first, so side effects come in address order. After a reset, a long
      // read at PLLCR gives 0x24008123: PLLCR, then PLLFSR with bit 15 just flipped. The cast to
      // 16 bits makes an access at 0xFFFE wrap to the start of the bank.
      uint32_t low = GetWord(0xFFFF0000u | (uint16_t(a + 2) & 0xFFFEu));
      return (high << 16) | low;
    }
  }
}

// Serves 16-bit registers and the halves of some 32-bit ones, with the result in the low 16 bits.
// The long and byte reads fall back on it, so a side effect added here also reaches them.
uint32_t GetWord(uint32_t address) {
  switch (A(address)) {
    case A(reg::GRPBASEA): return Chip.GRPBASEA;
    case A(reg::GRPBASEC): return Chip.GRPBASEC;
    case A(reg::GRPMASKA): return Chip.GRPMASKA;
    case A(reg::GRPMASKC): return Chip.GRPMASKC;
    case A(reg::PLLCR): return Chip.PLLCR;
    case A(reg::PLLFSR):
      // Bit 15 alternates on every read.
      Chip.PLLFSR ^= 0x8000;
      // The flipped value is stored, so reads after a reset give 0x8123, 0x0123, 0x8123 and so on.
      // A byte read of either half comes through here and flips the bit too.
      return Chip.PLLFSR;
    case A(reg::ICR): return Chip.ICR;
    // The high half is at the lower address: the reset value 0x00FFFFFF reads as 0x00FF here and
    // 0xFFFF at IMR + 2.
    case A(reg::IMR): return Chip.IMR >> 16;
    case A(reg::IMR + 2): return Chip.IMR & 0xFFFF;
    case A(reg::IWR): return Chip.IWR >> 16;
    case A(reg::IWR + 2): return Chip.IWR & 0xFFFF;
    case A(reg::ISR): return Chip.ISR.load(std::memory_order_relaxed) >> 16;
    case A(reg::ISR + 2): return Chip.ISR.load(std::memory_order_relaxed) & 0xFFFF;
    case A(reg::IPR): return Chip.IPR.load(std::memory_order_relaxed) >> 16;
    case A(reg::IPR + 2): return Chip.IPR.load(std::memory_order_relaxed) & 0xFFFF;
    case A(reg::PWMC): return Chip.PWMC;
    case A(reg::PWMP): return Chip.PWMP;
    case A(reg::PWMW): return Chip.PWMW;
    case A(reg::TCTL1): return Chip.TCTL1;
    case A(reg::TPRER1): return Chip.TPRER1;
    case A(reg::TCMP1): return Chip.TCMP1;
    case A(reg::TCN1): return ReadTimerCount(1);
    case A(reg::TSTAT1): return ReadTstat1();
    case A(reg::TCTL2): return Chip.TCTL2;
    case A(reg::TPRER2): return Chip.TPRER2;
    case A(reg::TCMP2): return Chip.TCMP2;
    case A(reg::TCN2): return ReadTimerCount(2);
    case A(reg::TSTAT2): return ReadTstat2();
    case A(reg::WCSR): return Chip.WCSR;
    case A(reg::WRR): return Chip.WRR;
    case A(reg::WCN): return ReadWatchdogCount();
    case A(reg::SPIMDATA): return Chip.SPIMDATA;
    case A(reg::SPIMCONT): return Chip.SPIMCONT;
    case A(reg::USTCNT): return Chip.USTCNT;
    case A(reg::UBAUD): return Chip.UBAUD;
    case A(reg::URX): return ReadUrx();
    case A(reg::UTX): return ReadUtx();
    case A(reg::UMISC): return Chip.UMISC;
    case A(reg::LXMAX): return Chip.LXMAX;
    case A(reg::LYMAX): return Chip.LYMAX;
    case A(reg::LCXP): return Chip.LCXP;
    case A(reg::LCYP): return Chip.LCYP;
    case A(reg::LCWCH): return Chip.LCWCH;
    case A(reg::LGPMR): return Chip.LGPMR;
    case A(reg::RTCCTL): return Chip.RTCCTL;
    case A(reg::RTCISR): return Chip.RTCISR;
    case A(reg::RTCIENR): return Chip.RTCIENR;
    // An unserved address reads as all ones and sounds no tone, unlike an unserved write.
    // Registers that only GetByte knows, such as SCR, also end here when read as a word.
    default: return 0xFFFF;
  }
}

uint32_t GetByte(uint32_t address) {
  uint16_t a = A(address);
  switch (a) {
    case A(reg::SCR): return Chip.SCR;
    case A(reg::PCTLR): return Chip.PCTLR;
    case A(reg::IVR): return Chip.IVR;
    case A(reg::PCDIR): return Chip.PCDIR;
    case A(reg::PCDATA):
      // Bit 4 is set in the stored register and not just in the result, so a program that writes
      // 0x00 reads back 0x10.
      Chip.PCDATA |= 0x10;
      return Chip.PCDATA;
    case A(reg::PCSEL): return Chip.PCSEL;
    case A(reg::PDDIR): return Chip.PDDIR;
    case A(reg::PDDATA): return Chip.PDDATA.load(std::memory_order_relaxed);
    case A(reg::PDPUEN): return Chip.PDPUEN;
    case A(reg::PDPOL): return Chip.PDPOL;
    case A(reg::PDIRQEN): return Chip.PDIRQEN;
    case A(reg::PDIQEG): return Chip.PDIQEG;
    case A(reg::PFDIR): return Chip.PFDIR;
    case A(reg::PFDATA): return Chip.PFDATA.load(std::memory_order_relaxed);
    case A(reg::PFPUEN): return Chip.PFPUEN;
    case A(reg::PFSEL): return Chip.PFSEL;
    case A(reg::PGDIR): case A(reg::PGDIR + 1): case A(reg::PGDIR + 2): case A(reg::PGDIR + 3):
      // The four registers of a port lie at consecutive addresses in the order DIR, DATA, PUEN,
      // SEL, which is also the order of the array: PGDIR + 2 is PG[2].
      return Chip.PG[a - A(reg::PGDIR)];
    case A(reg::PKDIR): case A(reg::PKDIR + 1): case A(reg::PKDIR + 2): case A(reg::PKDIR + 3):
      return Chip.PK[a - A(reg::PKDIR)];
    case A(reg::PMDIR): case A(reg::PMDIR + 1): case A(reg::PMDIR + 2): case A(reg::PMDIR + 3):
      return Chip.PM[a - A(reg::PMDIR)];
    // Only the even address is handled here. The low byte, at URX + 1, takes the fallback and so
    // goes through ReadUrx like a word read.
    case A(reg::URX): return Chip.URX >> 8;  // no side effect, unlike the word read
    case A(reg::LVPW): return Chip.LVPW;
    case A(reg::LBLKC): return Chip.LBLKC;
    case A(reg::LPICF): return Chip.LPICF;
    case A(reg::LPXCD): return Chip.LPXCD;
    case A(reg::LCKCON): return Chip.LCKCON;
    case A(reg::LLBAR): return Chip.LLBAR;
    case A(reg::LOTCR): return Chip.LOTCR;
    case A(reg::LFRCM): return Chip.LFRCM;
    default: {
      // The word that holds the byte, with that read's side effects.
      uint32_t word = GetWord(0xFFFF0000u | (a & 0xFFFEu));
      // An even address holds the high byte: with PLLCR at 0x2400, the byte at 0xF200 is 0x24 and
      // the one at 0xF201 is 0x00. An unserved address gives 0xFF.
      return (a & 1) ? (word & 0xFF) : (word >> 8);
    }
  }
}

// ---- Writes

void PutWord(uint32_t address, uint32_t value);

void PutLong(uint32_t address, uint32_t value) {
  uint16_t a = A(address);
  switch (a) {
    case A(reg::CSA0): case A(reg::CSA0 + 4): case A(reg::CSA0 + 8): case A(reg::CSA0 + 12):
      Chip.CSA[(a - A(reg::CSA0)) / 4] = value;
      return;
    case A(reg::CSC0): case A(reg::CSC0 + 4): case A(reg::CSC0 + 8): case A(reg::CSC0 + 12):
      Chip.CSC[(a - A(reg::CSC0)) / 4] = value;
      return;
    // The second argument marks the bits being written. A long write changes the whole mask in one
    // call, where two word writes would pass through a half-changed mask.
    case A(reg::IMR): WriteImr(value, 0xFFFFFFFF); return;
    case A(reg::IWR): Chip.IWR = value; return;
    case A(reg::ISR): WriteIsr(value); return;
    // Without this case the write would be split into two word writes that PutWord does not serve,
    // and each would sound the diagnostic tone.
    case A(reg::IPR): return;  // read only
    case A(reg::LSSA): Chip.LSSA.store(value, std::memory_order_relaxed); return;
    case A(reg::RTCTIME): Chip.RTCTIME = value; return;
    case A(reg::RTCALRM): Chip.RTCALRM = value; return;
    default:
      // The high word goes first, so a long write at TCTL1 sets the timer's control before its
      // prescaler. Each half is served or refused on its own.
      PutWord(0xFFFF0000u | (a & 0xFFFEu), value >> 16);
      PutWord(0xFFFF0000u | (uint16_t(a + 2) & 0xFFFEu), value & 0xFFFF);
      return;
  }
}

void PutWord(uint32_t address, uint32_t value) {
  uint16_t v = uint16_t(value);
  switch (A(address)) {
    case A(reg::GRPBASEA): Chip.GRPBASEA = v; return;
    case A(reg::GRPBASEC): Chip.GRPBASEC = v; return;
    case A(reg::GRPMASKA): Chip.GRPMASKA = v; return;
    case A(reg::GRPMASKC): Chip.GRPMASKC = v; return;
    case A(reg::PLLCR): Chip.PLLCR = v; return;
    case A(reg::PLLFSR): Chip.PLLFSR = v; return;
    case A(reg::ICR): Chip.ICR = v; return;
    // The value is moved to the upper half and the mask limits the change to it: writing 0x00FF
    // passes 0x00FF0000 and leaves bits 0 to 15 alone.
    case A(reg::IMR): WriteImr(uint32_t(v) << 16, 0xFFFF0000); return;
    case A(reg::IMR + 2): WriteImr(v, 0x0000FFFF); return;
    // Joins the new half with the half already held, since IWR is stored as one 32-bit value.
    case A(reg::IWR): Chip.IWR = (Chip.IWR & 0x0000FFFF) | (uint32_t(v) << 16); return;
    case A(reg::IWR + 2): Chip.IWR = (Chip.IWR & 0xFFFF0000) | v; return;
    // Only bits 16 to 23 can be passed on from this half. Writing 0x0040 passes 0x00400000, the
    // bit of IntTimer1.
    case A(reg::ISR): WriteIsr(uint32_t(v & 0xFF) << 16); return;
    case A(reg::ISR + 2): return;  // ignored
    case A(reg::PWMC): Chip.PWMC = v; return;
    case A(reg::PWMP): Chip.PWMP = v; return;
    case A(reg::PWMW): Chip.PWMW = v; return;
    case A(reg::TCTL1): WriteTimerControl(1, v); return;
    case A(reg::TPRER1): WriteTimerPrescaler(1, v); return;
    case A(reg::TCMP1): WriteTimerCompare(1, v); return;
    case A(reg::TSTAT1): WriteTstat1(v); return;
    case A(reg::TCTL2): WriteTimerControl(2, v); return;
    case A(reg::TPRER2): WriteTimerPrescaler(2, v); return;
    case A(reg::TCMP2): WriteTimerCompare(2, v); return;
    case A(reg::TSTAT2): WriteTstat2(v); return;
    case A(reg::WCSR): WriteWatchdogControl(v); return;
    case A(reg::WRR): WriteWatchdogCompare(v); return;
    // The value written is dropped; the write itself is what counts.
    case A(reg::WCN): WriteWatchdogCount(); return;
    case A(reg::SPIMDATA): Chip.SPIMDATA = v; return;
    case A(reg::SPIMCONT): WriteSpiControl(v); return;
    case A(reg::USTCNT): WriteUstcnt(uint16_t(v)); return;
    case A(reg::UBAUD): WriteUbaud(uint16_t(v)); return;
    case A(reg::URX): return;  // ignored
    // The register is set before WriteUtx runs, so the stored value is already the new one during
    // that call.
    case A(reg::UTX): Chip.UTX = v; WriteUtx(v); return;
    case A(reg::UMISC): Chip.UMISC = v; return;
    case A(reg::LXMAX): Chip.LXMAX = v; return;
    case A(reg::LYMAX): Chip.LYMAX = v; return;
    case A(reg::LCXP): Chip.LCXP = v; return;
    case A(reg::LCYP): Chip.LCYP = v; return;
    case A(reg::LCWCH): Chip.LCWCH = v; return;
    case A(reg::LGPMR): Chip.LGPMR = v; return;
    case A(reg::RTCCTL): Chip.RTCCTL = uint8_t(v); return;
    // Writing a 1 clears that bit and writing a 0 keeps it: 0x05 with 0x01 written becomes 0x04.
    // Storing the value instead would let a program set bits it meant to acknowledge.
    case A(reg::RTCISR): Chip.RTCISR &= uint8_t(~v); return;
    case A(reg::RTCIENR): Chip.RTCIENR = uint8_t(v); return;
    // The write is dropped with a tone. Word writes to TCN1, TCN2 and IPR end here, as do those to
    // registers that only PutByte serves.
    default: DiagnosticTone(); return;
  }
}

// Unlike GetByte, this has no fallback to the word rules. A byte written to half of a word
// register is dropped with a tone unless a case below names that address.
void PutByte(uint32_t address, uint32_t value) {
  uint16_t a = A(address);
  uint8_t v = uint8_t(value);
  switch (a) {
    // Only the low five bits are stored: writing 0xFF leaves 0x1F.
    case A(reg::SCR): Chip.SCR = v & 0x1F; return;
    case A(reg::PCTLR): Chip.PCTLR = v; return;
    case A(reg::IVR): Chip.IVR = v; return;
    case A(reg::PCDIR): Chip.PCDIR = v; return;
    case A(reg::PCDATA): Chip.PCDATA = v; return;
    case A(reg::PCSEL): Chip.PCSEL = v; return;
    case A(reg::PDDIR): Chip.PDDIR = v; return;
    case A(reg::PDDATA): WritePdData(v); return;
    case A(reg::PDPUEN): Chip.PDPUEN = v; return;
    case A(reg::PDPOL): Chip.PDPOL = v; return;
    case A(reg::PDIRQEN): WritePdIrqEnable(v); return;
    case A(reg::PDIQEG): WritePdEdgeSelect(v); return;
    case A(reg::PFDIR): Chip.PFDIR = v; return;
    case A(reg::PFDATA): Chip.PFDATA.store(v, std::memory_order_relaxed); return;
    case A(reg::PFPUEN): Chip.PFPUEN = v; return;
    case A(reg::PFSEL): Chip.PFSEL = v; return;
    case A(reg::PGDIR): case A(reg::PGDIR + 1): case A(reg::PGDIR + 2): case A(reg::PGDIR + 3):
      Chip.PG[a - A(reg::PGDIR)] = v;
      return;
    case A(reg::PKDIR): case A(reg::PKDIR + 1): case A(reg::PKDIR + 2): case A(reg::PKDIR + 3):
      Chip.PK[a - A(reg::PKDIR)] = v;
      return;
    case A(reg::PMDIR): case A(reg::PMDIR + 1): case A(reg::PMDIR + 2): case A(reg::PMDIR + 3):
      Chip.PM[a - A(reg::PMDIR)] = v;
      return;
    case A(reg::UTX + 1):
      // Replaces the low byte and keeps the high one, then passes on the whole word as a word
      // write would: 0x1200 with 0x41 written becomes 0x1241.
      Chip.UTX = uint16_t((Chip.UTX & 0xFF00) | v);
      WriteUtx(Chip.UTX);
      return;
    case A(reg::LVPW): Chip.LVPW = v; return;
    case A(reg::LBLKC): Chip.LBLKC = v; return;
    case A(reg::LPICF): Chip.LPICF = v; return;
    case A(reg::LPXCD): Chip.LPXCD = v; return;
    case A(reg::LCKCON): Chip.LCKCON = v; return;
    case A(reg::LLBAR): Chip.LLBAR = v; return;
    case A(reg::LOTCR): Chip.LOTCR = v; return;
    case A(reg::LFRCM): Chip.LFRCM = v; return;
    case A(reg::RTCCTL): Chip.RTCCTL = v; return;
    case A(reg::RTCISR): Chip.RTCISR &= uint8_t(~v); return;
    case A(reg::RTCIENR): Chip.RTCIENR = v; return;
    default: DiagnosticTone(); return;
  }
}

// The bank offers no host pointer and no valid range, so its registers are reached through the six
// dispatchers, where the side effects are.
uint16_t* NoTranslation(uint32_t) { return nullptr; }
bool NoRange(uint32_t, uint32_t) { return false; }

}  // namespace

// The entries are matched by position: reads as long, word and byte, then writes in the same
// order. Functions of one kind share a signature, so swapping two of them would still compile.
const MemoryBank RegisterBank = {GetLong, GetWord, GetByte, PutLong,
                                 PutWord, PutByte, NoTranslation, NoRange};

// Sets the fields directly instead of going through the write dispatchers, so no write side
// effects occur on the way. The interrupt lock is held to the end, also during the helper calls.
void HardwareReset() {
  std::lock_guard lock(InterruptLock);
  Chip.SCR = 0x0C;
  Chip.GRPBASEA = Chip.GRPBASEC = Chip.GRPMASKA = Chip.GRPMASKC = 0;
  for (uint32_t& cs : Chip.CSA) cs = 0x00010006;
  for (uint32_t& cs : Chip.CSC) cs = 0x00010006;
  Chip.PLLCR = 0x2400;
  Chip.PLLFSR = 0x0123;
  Chip.PCTLR = 0x1F;

  Chip.IVR = 0;
  Chip.ICR = 0;
  // Bits 0 to 23 are set, which reaches up to the highest source, IntIrq7.
  Chip.IMR = 0x00FFFFFF;
  Chip.IWR = 0x00FFFFFF;
  Chip.IPR.store(0, std::memory_order_relaxed);
  Chip.ISR.store(0, std::memory_order_relaxed);

  Chip.PCDIR = Chip.PCDATA = Chip.PCSEL = 0;
  Chip.PDDIR = 0;
  Chip.PDDATA.store(0, std::memory_order_relaxed);  // a held button reads released
  Chip.pd_edge_latch = 0;
  Chip.PDPUEN = 0xFF;
  Chip.PDPOL = Chip.PDIRQEN = Chip.PDIQEG = 0;
  Chip.PFDIR = 0;
  Chip.PFDATA.store(0, std::memory_order_relaxed);
  Chip.PFPUEN = Chip.PFSEL = 0xFF;
  // Each array decays to a pointer to its first byte, so the loop writes into Chip itself.
  for (uint8_t* port : {Chip.PG, Chip.PK, Chip.PM}) {
    port[0] = 0;     // DIR
    port[1] = 0;     // DATA
    port[2] = 0xFF;  // PUEN
    port[3] = 0xFF;  // SEL
  }

  Chip.PWMC = Chip.PWMP = Chip.PWMW = 0;

  Chip.TCTL1 = Chip.TPRER1 = Chip.TSTAT1 = Chip.TCN1 = Chip.seen1 = 0;
  Chip.TCMP1 = 0xFFFF;
  Chip.TCTL2 = Chip.TPRER2 = Chip.TSTAT2 = Chip.TCN2 = Chip.seen2 = 0;
  Chip.TCMP2 = 0xFFFF;
  // A value of 0x0007 becomes 0x0004: the enable and interrupt bits go, so the watchdog is off
  // after the reset, while the program can still see what caused it.
  Chip.WCSR &= WatchdogReset;  // kept across the reset the watchdog itself caused
  Chip.WRR = 0xFFFF;
  Chip.WCN = 0;
  ResetTimerBases();

  Chip.SPIMDATA = Chip.SPIMCONT = 0;
  Chip.USTCNT = 0;
  Chip.UBAUD = 0x003F;
  Chip.URX = Chip.UTX = Chip.UMISC = 0;
  // The stores above bypass WriteUstcnt and WriteUbaud, so the serial side is told here, once the
  // line registers hold their new values.
  SerialReset();
  SerialLineChanged();

  Chip.LSSA.store(0, std::memory_order_relaxed);
  Chip.LVPW = 0xFF;
  Chip.LXMAX = 0x03FF;
  Chip.LYMAX = 0x01FF;
  Chip.LCXP = Chip.LCYP = 0;
  Chip.LCWCH = 0x0101;
  Chip.LBLKC = 0x7F;
  Chip.LPICF = Chip.LPXCD = 0;
  Chip.LCKCON = 0x40;
  Chip.LLBAR = 0x3E;
  Chip.LOTCR = 0x3F;
  Chip.LFRCM = 0xB9;
  Chip.LGPMR = 0x1073;

  Chip.RTCTIME = Chip.RTCALRM = 0;
  Chip.RTCCTL = Chip.RTCISR = Chip.RTCIENR = 0;
  ResetHardwareCountdown();

  // Every bit cleared but the requests of other threads.
  SpecialFlags.fetch_and(FlagsFromOtherThreads);
}

namespace {

// One list serves both saving and loading, so the two cannot drift apart. Its order is the order
// in the saved state: moving, adding or removing a field makes existing states unreadable. Port D,
// the timers, the UART, the LCD and the clock registers are not in this list.
template <class Stream, class Registers>
void RegisterBlockFields(Stream& io, Registers& c) {
  io(c.SCR), io(c.PCTLR), io(c.IVR);
  io(c.GRPBASEA), io(c.GRPBASEC), io(c.GRPMASKA), io(c.GRPMASKC);
  io(c.CSA), io(c.CSC);
  io(c.PLLCR), io(c.PLLFSR);
  io(c.ICR), io(c.IMR), io(c.IWR), io(c.IPR), io(c.ISR);
  io(c.PCDIR), io(c.PCDATA), io(c.PCSEL);
  io(c.PFDIR), io(c.PFDATA), io(c.PFPUEN), io(c.PFSEL);
  io(c.PG), io(c.PK), io(c.PM);
  io(c.PWMC), io(c.PWMP), io(c.PWMW);
  io(c.SPIMDATA), io(c.SPIMCONT);
}

}  // namespace

void SaveRegisterBlockState(StateWriter& out) { RegisterBlockFields(out, Chip); }

bool LoadRegisterBlockState(StateReader& in, bool apply) {
  // Held over both the loading and the update, so that code taking this lock does not meet new
  // interrupt registers with an outdated interrupt state.
  std::lock_guard lock(InterruptLock);
  // The first function names the fields to load; the second accepts whatever values they have, so
  // no register value is rejected here.
  bool ok = LoadChipFields(
      in, apply, [](auto& io, auto& c) { RegisterBlockFields(io, c); }, [](auto&) { return true; });
  // The interrupt registers were replaced directly, so what follows from them is worked out again.
  // Nothing is updated when the load failed or `apply` is false.
  if (ok && apply) InterruptUpdate();
  return ok;
}
