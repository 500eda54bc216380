/* Power-on: exception vectors, the chip's interrupt controller, LCD, timer, buttons, pen
   and serial port, the storage heap; then the home screen. */
#include "database.h"
#include "home.h"
#include "input.h"
#include "screen.h"
#include "storage.h"

extern void *const ExceptionEntries[64];
void Level1Entry(void);
void Level4Entry(void);
void Level5Entry(void);
void IgnoreInterrupt(void);
void TrapDispatch(void);

#define VECTORS ((void **)RAM_BASE) /* the vectors at address 0 are the start of RAM */
#define VECTOR_COUNT 256
#define VECTOR_TRAP15 47
#define VECTOR_SPURIOUS 24

/* System tick, 100 a second: timer 2 counts the system clock (16.58 MHz) divided by
   TICK_PRESCALE + 1, and compares every TICK_COMPARE counts. (Where timer 2 counts
   instructions instead, some 3.3 million a second, the tick keeps about the same rate.) */
#define TICK_PRESCALE 4
#define TICK_COMPARE 33160

static void InstallVectors(void) {
  int v;
  for (v = 2; v < VECTOR_COUNT; ++v)
    VECTORS[v] = v < 64 ? ExceptionEntries[v] : (void *)IgnoreInterrupt;
  VECTORS[VECTOR_SPURIOUS] = (void *)IgnoreInterrupt;
  for (v = 25; v < 32; ++v) VECTORS[v] = (void *)IgnoreInterrupt; /* autovectors */
  VECTORS[VECTOR_TRAP15] = (void *)TrapDispatch;
  VECTORS[INTERRUPT_VECTOR_BASE + 1] = (void *)Level1Entry;
  VECTORS[INTERRUPT_VECTOR_BASE + 4] = (void *)Level4Entry;
  VECTORS[INTERRUPT_VECTOR_BASE + 5] = (void *)Level5Entry;
}

/* RAM ends where the banks above it stop answering: a marker written past the end reads
   back as 0. */
static uint32 RamBytesPresent(void) {
  uint32 size = RAM_MIN_BYTES;
  while (size < RAM_MAX_BYTES) {
    volatile uint32 *probe = (volatile uint32 *)(RAM_BASE + size);
    uint32 saved = *probe;
    *probe = 0x5AA5C33CUL;
    if (*probe != 0x5AA5C33CUL) break;
    *probe = saved;
    size <<= 1;
  }
  return size;
}

static void SetUpDevices(void) {
  IMR = INT_ALL;
  IVR = INTERRUPT_VECTOR_BASE;
  ICR = ICR_IRQ1_SOFT_CLEAR;

  /* LCD: 160 x 160 at 1 bit per pixel from the frame buffer, then switched on. */
  ScreenClear();
  LSSA = FRAME_BUFFER;
  LVPW = SCREEN_WIDTH / 16;
  LXMAX = SCREEN_WIDTH - 1;
  LYMAX = SCREEN_HEIGHT - 1;
  LPICF = 0;
  PFSEL = (uint8)(PFSEL & ~(PF_LCD_ON | PF_ADC_MASK));
  PFDIR = (uint8)(PFDIR | PF_LCD_ON | PF_ADC_MASK);
  PFDATA = PF_LCD_ON;

  /* Buttons: port D lines 0..6, inputs, interrupt on the press edge. */
  PDDIR = 0;
  PDPUEN = BUTTON_LINES;
  PDIQEG = BUTTON_LINES;
  PDDATA = BUTTON_LINES; /* forget presses from before the reset */
  PDIRQEN = BUTTON_LINES;

  /* Pen digitizer on the SPI master. */
  SPIMCONT = SPIM_ENABLE | SPIM_BITS16;

  /* Timer 2: the 100 Hz system tick. */
  TCTL2 = 0;
  TPRER2 = TICK_PRESCALE;
  TCMP2 = TICK_COMPARE;
  (void)TSTAT2;
  TSTAT2 = 0;
  TCTL2 = TCTL_TEN | TCTL_CLK_SYSCLK | TCTL_IRQEN;

  /* Serial port: 9600 bits a second, 8 data bits, an interrupt for each received byte. */
  UBAUD = UBAUD_9600;
  USTCNT = USTCNT_ENABLE | USTCNT_RX_ENABLE | USTCNT_TX_ENABLE | USTCNT_8_BITS |
           USTCNT_RX_READY_IRQ;

  IMR = INT_ALL & ~(INT_TMR2 | INT_UART | ((uint32)BUTTON_LINES << INT_PORTD_SHIFT) | INT_IRQ1 |
                    INT_PEN);
}

void Boot(void) {
  uint32 ram = RamBytesPresent();
  InstallVectors();
  InputInit();
  DatabaseBoot(ram);
  SetUpDevices();
  __asm__ volatile("move.w #0x2000,%%sr" ::: "memory");
  HomeMain();
}

static void HexText(char *out, uint32 value) {
  int i;
  for (i = 7; i >= 0; --i) {
    unsigned digit = (unsigned)(value & 15);
    out[i] = (char)(digit < 10 ? '0' + digit : 'A' + digit - 10);
    value >>= 4;
  }
  out[8] = 0;
}

/* An exception without a handler: shown on the bottom line; the device then halts. */
void FatalException(uint32 vector, uint32 pc) {
  char text[TEXT_COLUMNS + 1] = "Exception ";
  char number[11];
  int n = 10, i;
  FormatDecimal(number, vector);
  for (i = 0; number[i]; ++i) text[n++] = number[i];
  text[n++] = ' ';
  text[n++] = 'a';
  text[n++] = 't';
  text[n++] = ' ';
  HexText(text + n, pc);
  DrawTextLine(0, TEXT_ROWS - 1, text, 1);
}
