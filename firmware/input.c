/* Interrupt handlers for the timer tick, the buttons, the pen, the HotSync button and the
   serial port. */
#include "input.h"

volatile uint32 Ticks;
volatile uint16 HotSyncPresses;
volatile uint8 SerialRing[SERIAL_RING_SIZE];
volatile uint16 SerialReceived;

#define KEY_QUEUE_SIZE 16 /* powers of two: the indexes wrap with a mask */
#define PEN_QUEUE_SIZE 64

static volatile uint16 KeyQueue[KEY_QUEUE_SIZE];
static volatile uint8 KeyHead, KeyTail;

typedef struct {
  int16 x, y;
  int16 start;
} PenPoint;
static volatile PenPoint PenQueue[PEN_QUEUE_SIZE];
static volatile uint8 PenHead, PenTail;
static volatile uint8 PenTracking; /* pen interrupt masked, polled on the tick */

static const uint16 ButtonKeys[BUTTON_COUNT] = {CHR_HARD_POWER, CHR_PAGE_UP, CHR_PAGE_DOWN,
                                                CHR_HARD1,      CHR_HARD2,   CHR_HARD3,
                                                CHR_HARD4};

void InputInit(void) {
  KeyHead = KeyTail = 0;
  PenHead = PenTail = 0;
  PenTracking = 0;
  Ticks = 0;
  HotSyncPresses = 0;
  SerialReceived = 0;
}

void SerialWrite(const char *text) {
  while (*text) {
    while (!(UTX & UTX_TX_AVAIL)) {
    }
    UTX_DATA = (uint8)*text++;
  }
}

/* Takes every byte the receiver holds, echoing each; the next one arrives as soon as the
   previous one has been taken. Bytes come in bursts, so the handler stays a little while
   after the last one for the next instead of going back to sleep at once. */
#define SERIAL_LINGER 400
static void SerialInterrupt(void) {
  int idle = 0;
  while (idle < SERIAL_LINGER) {
    if (URX_STATUS & URX_STATUS_DATA_READY) {
      uint8 byte = (uint8)URX;
      UTX_DATA = byte;
      SerialRing[SerialReceived & (SERIAL_RING_SIZE - 1)] = byte;
      ++SerialReceived;
      idle = 0;
    } else {
      ++idle;
    }
  }
}

static void QueueKey(uint16 key) {
  uint8 next = (uint8)((KeyHead + 1) & (KEY_QUEUE_SIZE - 1));
  if (next == KeyTail) return; /* full: the press is dropped */
  KeyQueue[KeyHead] = key;
  KeyHead = next;
}

uint16 NextButtonKey(void) {
  uint16 key;
  if (KeyTail == KeyHead) return 0;
  key = KeyQueue[KeyTail];
  KeyTail = (uint8)((KeyTail + 1) & (KEY_QUEUE_SIZE - 1));
  return key;
}

/* One digitizer exchange on a channel; the position is 510 - 2 x the coordinate. */
static int ReadChannel(uint8 channel) {
  int tries;
  int value;
  PFDATA = (uint8)((PFDATA & ~PF_ADC_MASK) | channel);
  SPIMCONT = SPIM_ENABLE | SPIM_BITS16;
  SPIMCONT = SPIM_ENABLE | SPIM_XCH | SPIM_BITS16;
  for (tries = 0; tries < 1000 && !(SPIMCONT & SPIM_IRQ); ++tries) {
  }
  value = SPIMDATA;
  SPIMCONT = SPIM_ENABLE | SPIM_BITS16;
  PFDATA = (uint8)(PFDATA & ~PF_ADC_MASK);
  if (value > 510) return 0;
  return (510 - value) >> 1;
}

static void QueuePenPoint(int start) {
  uint8 next = (uint8)((PenHead + 1) & (PEN_QUEUE_SIZE - 1));
  int x = ReadChannel(PF_ADC_X);
  int y = ReadChannel(PF_ADC_Y);
  if (next == PenTail) return;
  PenQueue[PenHead].x = (int16)x;
  PenQueue[PenHead].y = (int16)y;
  PenQueue[PenHead].start = (int16)start;
  PenHead = next;
}

int NextPenPoint(int *x, int *y, int *start) {
  if (PenTail == PenHead) return 0;
  *x = PenQueue[PenTail].x;
  *y = PenQueue[PenTail].y;
  *start = PenQueue[PenTail].start;
  PenTail = (uint8)((PenTail + 1) & (PEN_QUEUE_SIZE - 1));
  return 1;
}

static void TimerTick(void) {
  (void)TSTAT2; /* the compare flag clears only after it has been read */
  TSTAT2 = 0;
  ++Ticks;
  if (PenTracking) {
    if (IPR & INT_PEN) {
      QueuePenPoint(0);
    } else {
      PenTracking = 0;
      IMR &= ~INT_PEN;
    }
  }
}

/* Level 4: the timer tick, the serial port and the button lines. */
void Level4Interrupt(void) {
  uint32 pending = ISR;
  uint8 lines = (uint8)((pending >> INT_PORTD_SHIFT) & BUTTON_LINES);
  if (pending & INT_UART) SerialInterrupt();
  if (pending & INT_TMR2) TimerTick();
  if (lines) {
    int i;
    PDDATA = lines; /* clears the edge latch of these lines */
    for (i = 0; i < BUTTON_COUNT; ++i)
      if (lines & (1 << i)) QueueKey(ButtonKeys[i]);
  }
}

/* Level 5: the pen went down. Mask it and follow the stroke on the tick. */
void Level5Interrupt(void) {
  if (!(ISR & INT_PEN)) return;
  IMR |= INT_PEN;
  PenTracking = 1;
  QueuePenPoint(1);
}

/* Level 1: the HotSync button. */
void Level1Interrupt(void) {
  if (!(ISR & INT_IRQ1)) return;
  ISR = INT_IRQ1; /* allowed by ICR: software clears the request */
  ++HotSyncPresses;
}

void EventGet(EventRecord *event, int32 timeout) {
  uint16 key = NextButtonKey();
  if (!key && timeout != 0) {
    __asm__ volatile("stop #0x2000" ::: "memory");
    key = NextButtonKey();
  }
  if (key) {
    event->eType = KEY_DOWN_EVENT;
    event->chr = key;
    event->keyCode = key;
    event->modifiers = COMMAND_KEY_MASK;
  } else {
    event->eType = NIL_EVENT;
  }
}
