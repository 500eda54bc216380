/* "Faulty": a test application with a planted fault for the monkey tester. It shows its
   name and returns to the launcher on a hardware button other than the first application
   button, like the demo application; the third character typed into it makes it call a
   routine at an address where no memory is (0x20000000), which stops the CPU as a bus
   error. Built with PLANTED_HANG it is "Hangs" instead: the first character typed makes it
   loop for ever without asking the system for anything again.
   Position-independent code in one code resource, no global variables. */
#include "palm.h"

#define TYPED_TO_FAULT 3
#define NO_MEMORY 0x20000000UL

static void DrawLine(int row, const char *text) {
  int length = 0;
  while (text[length]) ++length;
  WinDrawChars(text, (int16)length, 2, (int16)(row * 8));
}

uint32 FaultyMain(uint32 cmd, void *cmdPBP, uint32 launchFlags) {
  EventRecord event;
  int typed = 0;
  (void)cmdPBP;
  (void)launchFlags;
  if (cmd != SYS_APP_LAUNCH_CMD_NORMAL) return 0;
#ifdef PLANTED_HANG
  DrawLine(1, "Hangs: type a key");
#else
  DrawLine(1, "Faulty: type three keys");
#endif
  for (;;) {
    EvtGetEvent(&event, 10);
    if (event.eType != KEY_DOWN_EVENT) continue;
    if (event.modifiers & COMMAND_KEY_MASK) {
      if (event.chr != CHR_HARD1) break;
      continue;
    }
#ifdef PLANTED_HANG
    for (;;) {
      __asm__ volatile("");
    }
#endif
    if (++typed == TYPED_TO_FAULT) ((void (*)(void))NO_MEMORY)();
    DrawLine(2 + typed, "typed");
  }
  return 0;
}
