/* The device's inputs: the system tick, buttons, the pen, the HotSync button and the
   serial port, all
   gathered by interrupt handlers and handed to the main program through small queues. */
#ifndef INPUT_H
#define INPUT_H
#include "palm.h"

extern volatile uint32 Ticks;
extern volatile uint16 HotSyncPresses;

/* Bytes received on the serial port, in a ring the main program reads behind the
   interrupt handler; every byte is also echoed back at once. */
#define SERIAL_RING_SIZE 64 /* a power of two */
extern volatile uint8 SerialRing[SERIAL_RING_SIZE];
extern volatile uint16 SerialReceived; /* bytes received so far, modulo 2^16 */

void InputInit(void);
/* Sends the text over the serial port. */
void SerialWrite(const char *text);
/* The next hardware-button key character, or 0 when none is waiting. */
uint16 NextButtonKey(void);
/* Pen points in the order they were read; start is 1 for the first point of a stroke.
   Returns 0 when none is waiting. */
int NextPenPoint(int *x, int *y, int *start);
/* Fills `event` with the next waiting event or a nil event; with a non-zero timeout it
   first waits (in STOP) for one interrupt when nothing is waiting. */
void EventGet(EventRecord *event, int32 timeout);

#endif
