/* The home screen: clock, tick count, buttons, typed keys, HotSync, the serial port's last
   received characters and a scribble area. */
#ifndef HOME_H
#define HOME_H
#include "device.h"

void HomeMain(void);

#endif
