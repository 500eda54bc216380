/* The home screen: clock, tick count, buttons, typed keys, HotSync and a scribble area. */
#ifndef HOME_H
#define HOME_H
#include "device.h"

void HomeMain(void);

#endif
