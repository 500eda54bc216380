/* The device's inputs: the system tick, buttons, the pen and the HotSync button, all
   gathered by interrupt handlers and handed to the main program through small queues. */
#ifndef INPUT_H
#define INPUT_H
#include "palm.h"

extern volatile uint32 Ticks;
extern volatile uint16 HotSyncPresses;

void InputInit(void);
/* The next hardware-button key character, or 0 when none is waiting. */
uint16 NextButtonKey(void);
/* Pen points in the order they were read; start is 1 for the first point of a stroke.
   Returns 0 when none is waiting. */
int NextPenPoint(int *x, int *y, int *start);
/* Fills `event` with the next waiting event or a nil event; with a non-zero timeout it
   first waits (in STOP) for one interrupt when nothing is waiting. */
void EventGet(EventRecord *event, int32 timeout);

#endif
